/*
 * A modal dialog that lists the macro templates found in a folder under the data path, lets the
 * user pick one, shows its prompt fields and any picture it names, and on Ok expands the template
 * with the typed values and puts the result on the clipboard. Form_Load runs on the first show
 * only and fills the combo box. Picking an entry, or calling chooseTemplate, runs
 * cmbNcmFiler_Click, which reads the file and fills up to kMacroFields label and edit pairs from
 * its header. cmdOk_Click reads the file again from templatePath_, so the expansion uses the file
 * as it is at that moment. An event filter on the edits, buttons and combo box makes Enter act
 * like Tab, and applies the keypad-decimal and upper-case settings to text typed into a field.
 */
#include "generators/frmmacron.h"

#include "core/errors.h"
#include "core/globals.h"
#include "core/language.h"
#include "core/msgbox.h"
#include "core/openedfolder.h"
#include "core/paths.h"
#include "core/sessionstate.h"
#include "generators/macrotemplate_expand.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace lumrik {

namespace {
// Side of the square picture label; a picture larger than this, less a 4-pixel margin, is scaled
// down to fit.
constexpr int kPictureSize = 280;
// A template's picture larger than this is not shown.
constexpr qint64 kMaxPictureBytes = 32 * 1024 * 1024;
}

// Every widget is built once, up front and hidden; a template later only shows, hides and refills
// them.
frmMacron::frmMacron(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMacron"));
    setWindowTitle(QStringLiteral("Macro"));
    setModal(true);

    cmbNcmFiler = new QComboBox(this);
    cmbNcmFiler->setObjectName(QStringLiteral("cmbNcmFiler"));
    cmbNcmFiler->setEditable(false);

    FileNcm = new QListWidget(this);
    FileNcm->setObjectName(QStringLiteral("FileNcm"));
    FileNcm->setVisible(false);

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto *grid = new QGridLayout(Frame1);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < kMacroFields; ++i) {
        lblText[i] = new QLabel(Frame1);
        lblText[i]->setObjectName(QStringLiteral("lblText%1").arg(i));
        Text1[i] = new QLineEdit(Frame1);
        Text1[i]->setObjectName(QStringLiteral("Text1%1").arg(i));
        // Marks the edit as a prompt field for eventFilter, which checks only that the property
        // exists, not its value.
        Text1[i]->setProperty("index", i);
        lblText[i]->setBuddy(Text1[i]);
        lblText[i]->setVisible(false);
        Text1[i]->setVisible(false);
        grid->addWidget(lblText[i], i, 0);
        grid->addWidget(Text1[i], i, 1);
        Text1[i]->installEventFilter(this);
    }
    grid->setColumnStretch(1, 1);

    pic = new QLabel(this);
    pic->setObjectName(QStringLiteral("pic"));
    pic->setFixedSize(kPictureSize, kPictureSize);
    pic->setAlignment(Qt::AlignCenter);
    pic->setFrameShape(QFrame::StyledPanel);
    pic->setVisible(false);

    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdAbort = new QPushButton(QStringLiteral("&Avbryt"), this);
    cmdAbort->setObjectName(QStringLiteral("cmdAbort"));
    // With auto-default and default both off, Enter presses no button on its own; eventFilter
    // decides what Enter does.
    for (QPushButton *b : {cmdOk, cmdAbort}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        b->installEventFilter(this);
    }
    cmbNcmFiler->installEventFilter(this);

    auto *middle = new QHBoxLayout;
    middle->addWidget(Frame1, 1, Qt::AlignTop);
    middle->addWidget(pic, 0, Qt::AlignTop);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdAbort);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(cmbNcmFiler);
    lay->addLayout(middle);
    lay->addStretch();
    lay->addLayout(buttons);
    // A hidden list that holds the file names in the same order as the combo box entries.
    lay->addWidget(FileNcm);

    // Ok stays disabled until a template has been read and its fields shown.
    cmdOk->setEnabled(false);
    // Reacts only to a choice the user makes, so setCurrentIndex(-1) in Form_Load triggers
    // nothing; chooseTemplate calls cmbNcmFiler_Click itself.
    connect(cmbNcmFiler, &QComboBox::activated, this, [this](int) { cmbNcmFiler_Click(); });
    connect(cmdOk, &QPushButton::clicked, this, &frmMacron::cmdOk_Click);
    connect(cmdAbort, &QPushButton::clicked, this, &frmMacron::cmdAbort_Click);
    setWide(false);
}

// The layout is activated before its size hint is read, so the height fits the fields that are
// visible now; the height never drops below 120.
void frmMacron::setWide(bool wide)
{
    pic->setVisible(wide);
    const int width = wide ? kWideWidth : kNarrowWidth;
    layout()->activate();
    resize(width, std::max(layout()->sizeHint().height(), 120));
}

// Loading happens once, because loaded_ is set on the first call; the title is refreshed on every
// show.
void frmMacron::showEvent(QShowEvent *e)
{
    if (!loaded_)
        Form_Load();
    Form_Activate();
    QDialog::showEvent(e);
}

// Clears the previous state before listing. If the folder is missing or unreadable, the combo box
// stays empty and Ok stays disabled, and loaded_ is already true, so the next show does not try
// again.
void frmMacron::Form_Load()
{
    RkGuard("frmMacron.Form_Load()", [&] {
        loaded_ = true;
        SetLanguage(this);
        cmbNcmFiler->clear();
        FileNcm->clear();
        cmdOk->setEnabled(false);
        templateName_.clear();
        templatePath_.clear();
        // Kept so that picture names in a template header can be looked up in the same folder
        // later.
        folder_ = macroFolder(ncmPath);
        const QFileInfo fi(folder_);
        if (!fi.isDir() || !QDir(folder_).isReadable()) {
            RkMsgBox(QStringLiteral("Felaktig sökväg till macro ") + RkNativePath(gsDataPath + u'/' + ncmPath),
                     MbButtons::Ok, MbIcon::Critical, QStringLiteral("Macrofel !"), 0, this);
            return;
        }
        const QList<MacroTemplateFile> files = listMacroTemplates(folder_);
        for (const MacroTemplateFile &f : files) {
            FileNcm->addItem(QFileInfo(f.path).fileName());
            // The item text is the shown name and the item data is the full path;
            // cmbNcmFiler_Click reads both.
            cmbNcmFiler->addItem(f.name, f.path);
        }
        // No entry is selected at first, so nothing is shown and Ok stays disabled until the user
        // picks a template.
        cmbNcmFiler->setCurrentIndex(-1);
    });
}

void frmMacron::Form_Activate()
{
    // The machine name becomes the title; an empty one falls back to "Macro".
    setWindowTitle(ncmMachine.isEmpty() ? QStringLiteral("Macro") : ncmMachine);
}

// MatchFixedString compares without case, so "drill" finds "DRILL". When nothing matches, the
// current choice is left unchanged and the result is false.
bool frmMacron::chooseTemplate(const QString &name)
{
    const int i = cmbNcmFiler->findText(name, Qt::MatchFixedString);
    if (i < 0)
        return false;
    cmbNcmFiler->setCurrentIndex(i);
    cmbNcmFiler_Click();
    return true;
}

void frmMacron::cmbNcmFiler_Click()
{
    RkGuard("frmMacron.cmbNcmFiler_Click()", [&] {
        const int index = cmbNcmFiler->currentIndex();
        templateName_ = index >= 0 ? cmbNcmFiler->itemText(index) : QString();
        templatePath_ = index >= 0 ? cmbNcmFiler->itemData(index).toString() : QString();
        // Index -1 gives an empty name. Ok is disabled and the fields shown before stay as they
        // are.
        if (templateName_.isEmpty()) {
            cmdOk->setEnabled(false);
            return;
        }
        // Every field is hidden first, so a template with fewer prompts leaves none of the
        // previous template's prompts on screen.
        for (int i = 0; i < kMacroFields; ++i) {
            lblText[i]->setVisible(false);
            Text1[i]->setVisible(false);
        }
        fieldCount_ = 0;
        pic->clear();

        QStringList lines;
        QString error;
        // If the file cannot be read, the dialog goes narrow with no fields and Ok stays disabled.
        if (!readMacroLines(templatePath_, lines, &error)) {
            setWide(false);
            cmdOk->setEnabled(false);
            RkMsgBox(QStringLiteral("Kan inte läsa macro ") + templatePath_ + QStringLiteral(" (") + error + u')',
                     MbButtons::Ok, MbIcon::Critical, QStringLiteral("Macrofel !"), 0, this);
            return;
        }
        const MacroHeader header = parseMacroHeader(lines);
        fieldCount_ = int(header.fields.size());
        // parseMacroHeader stores at most kMacroFields prompts, so the index stays within the
        // arrays.
        for (int i = 0; i < fieldCount_; ++i) {
            lblText[i]->setText(header.fields[i].label);
            Text1[i]->setText(header.fields[i].value);
            lblText[i]->setVisible(true);
            Text1[i]->setVisible(true);
        }
        // Each readable picture replaces the one before it, so the last readable picture named in
        // the header is the one shown.
        for (const QString &name : header.pictures) {
            const QString file = findFileNoCase(folder_, RkNativePath(name));
            // Read once, without blocking: a named pipe in the picture's
            // place is no picture.
            QByteArray bytes;
            QPixmap picture;
            if (RkReadChecked(file, kMaxPictureBytes, bytes) && picture.loadFromData(bytes)) {
                // Pictures are only ever shrunk, keeping their proportions, never enlarged.
                const QSize room = pic->size() - QSize(4, 4);
                if (picture.width() > room.width() || picture.height() > room.height())
                    picture = picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                pic->setPixmap(picture);
            }
        }
        // The dialog goes wide whenever the header names a picture, even if none of them could be
        // loaded.
        setWide(!header.pictures.isEmpty());
        if (fieldCount_ > 0)
            Text1[0]->setFocus();
        else
            cmdOk->setFocus();
        cmdOk->setEnabled(true);
    });
}

// Placeholder <n> takes the text of edit n-1: <1> is the first edit. All kMacroFields edits are
// read, whether visible or not.
void frmMacron::cmdOk_Click()
{
    RkGuard("frmMacron.cmdOk_Click()", [&] {
        if (templatePath_.isEmpty())
            return;
        MacroFieldValues fields;
        for (int n = 1; n <= kMacroFields; ++n)
            fields[n] = Text1[n - 1]->text();
        QStringList lines;
        QString error;
        // The file is read again here, so changes made to it since it was chosen are used.
        if (!readMacroLines(templatePath_, lines, &error)) {
            RkMsgBox(QStringLiteral("Kan inte läsa macro ") + templatePath_ + QStringLiteral(" (") + error + u')',
                     MbButtons::Ok, MbIcon::Critical, QStringLiteral("Macrofel !"), 0, this);
            return;
        }
        // macroExpressionParser returns the single static parser that every expansion shares.
        const MacroExpansion r = RkExpandMacro(lines, fields, macroExpressionParser());
        if (!r.ok) {
            // One message, naming the line; a formula's own error in the
            // evaluator's form.
            if (r.calculation)
                RkMsgBox(r.message, MbButtons::Ok, MbIcon::Exclamation, QStringLiteral("Fel"), 0, this);
            else
                RkMsgBox(r.message, MbButtons::Ok, MbIcon::Critical, QStringLiteral("Fel i macro"), 0, this);
            return;
        }
        // A notice only informs the user; the expansion still goes on.
        if (!r.notice.isEmpty())
            RkMsgBox(r.notice, MbButtons::Ok, MbIcon::Exclamation, QStringLiteral("Macro"), 0, this);
        QClipboard *clip = QGuiApplication::clipboard();
        clip->clear();
        clip->setText(r.output);
        RkMsgBox(QStringLiteral("Resultatet är kopierat till klippbordet!"), MbButtons::Ok, MbIcon::None, QString(), 0,
                 this);
        // The dialog closes only after a successful expansion; on any error it stays open so the
        // user can correct the fields.
        accept();
    });
}

void frmMacron::cmdAbort_Click()
{
    reject();
}

bool frmMacron::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    const bool field = edit && edit->property("index").isValid();
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        // Enter is always consumed. On the combo box or a field it moves focus to the next widget.
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            // Enter moves on like Tab; on a button it presses the button.
            if (auto *button = qobject_cast<QPushButton *>(watched))
                button->click();
            else
                focusNextChild();
            return true;
        }
        if (field) {
            const QString t = ke->text();
            // With the keypad-decimal setting on, a keypad "," or "." is always inserted as ".".
            if (programSession().settings().values().numKbdDec && (ke->modifiers() & Qt::KeypadModifier) && (t == u',' || t == u'.')) {
                edit->insert(QStringLiteral("."));
                return true;
            }
            // Only printable text typed without Ctrl, Alt or Meta counts, so shortcuts such as
            // Ctrl+A pass through unchanged.
            const bool typed = !t.isEmpty() && t[0].isPrint()
                               && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
            if (programSession().settings().values().upperCase && typed) {
                const QString up = t.toUpper();
                // Text that upper-casing leaves unchanged, such as digits, goes to the edit's
                // normal handling.
                if (up != t) {
                    edit->insert(up);
                    return true;
                }
            }
        }
    } else if (event->type() == QEvent::FocusIn && field) {
        // A zero-delay timer selects the text after the edit has finished handling the focus event
        // itself.
        QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
    }
    return QDialog::eventFilter(watched, event);
}

}
