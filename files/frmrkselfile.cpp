/*
 * A modal file selector window: a machine list and folder tree on the left, the file list with an
 * optional first-block preview on the right, and search, send, open and abort buttons below.
 * Choosing a machine roots the tree at its folder. Choosing a folder fills the list through
 * RkScanFolder over one OpenedFolder kept as shownFolder_, and rename, delete and the backup
 * clean-up act in that held folder. checkShownFolder runs every second while the window is visible
 * and before each action; it empties the list and tells the user when the shown folder has gone or
 * been replaced. Open and abort leave their result in sSelectedFile and sSelectedPath.
 */
#include "files/frmrkselfile.h"

#include "core/currentmachine.h"
#include "core/errors.h"
#include "core/filenames.h"
#include "core/fonts.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "core/language.h"
#include "core/msgbox.h"
#include "core/openedfolder.h"
#include "core/paths.h"
#include "core/progress.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/unfinishedsave.h"
#include "dnc/frmtxd2cnc.h"
#include "files/filelogic.h"
#include "files/foldertree.h"
#include "files/frmconfirmbackupdelete.h"
#include "files/printingjobs.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace lumrik {

namespace {

// Stored placement values and the preview height are in twips; this divisor turns them into
// pixels.
constexpr int kTwipsPerPixel = 15;

// What the list is being sorted by; read by the items' comparison.
enum class SortKind { Text, NameNumber, Size, Time };
// Set by sortList just before sortItems and reset to Text right after, so a non-Text value is seen
// only during a sort.
SortKind gFileSortKind = SortKind::Text;

// One file of the list: the shown texts plus the values the sorting uses.
class FileItem : public QTreeWidgetItem {
public:
    FileItem(const QStringList &texts, const QString &realName, double nameValue, qint64 size,
             qint64 modifiedMs)
        : QTreeWidgetItem(texts), realName(realName), nameValue(nameValue), size(size),
          modifiedMs(modifiedMs)
    {
        // The editable flag lets editItem start the rename delegate. The list's NoEditTriggers
        // keeps clicks and typing from starting an edit.
        setFlags(flags() | Qt::ItemIsEditable);
    }

    bool operator<(const QTreeWidgetItem &o) const override
    {
        // The static_cast relies on FillFileList adding only FileItem rows.
        const auto &other = static_cast<const FileItem &>(o);
        switch (gFileSortKind) {
        case SortKind::NameNumber:
            if (nameValue != other.nameValue)
                return nameValue < other.nameValue;
            break;
        case SortKind::Size:
            if (size != other.size)
                return size < other.size;
            break;
        case SortKind::Time:
            if (modifiedMs != other.modifiedMs)
                return modifiedMs < other.modifiedMs;
            break;
        case SortKind::Text: {
            // Text order compares the clicked column's text with QString::compare, which is
            // case-sensitive. The list texts are upper case except dates and sizes.
            const int col = treeWidget() ? treeWidget()->sortColumn() : 0;
            const int c = text(col).compare(other.text(col));
            if (c != 0)
                return c < 0;
            break;
        }
        }
        // Equal values: by name, so the order does not depend on the folder's order.
        return text(0) < other.text(0);
    }

    // The name as it is on disk. The column text is the shown name in upper case, so operations
    // must use this field.
    QString realName;
    // RkSortValue of the upper-case shown name, used only when the numberSort setting is on.
    double nameValue;
    qint64 size;
    qint64 modifiedMs;
};

// The label edit of the rename: starts with the real name, all of it selected,
// and hands the typed name over instead of changing the list.
class RenameDelegate : public QStyledItemDelegate {
public:
    RenameDelegate(frmRkSelFile *owner) : QStyledItemDelegate(owner), owner_(owner) {}

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *edit = qobject_cast<QLineEdit *>(editor);
        if (!edit)
            return;
        // The editor gets the shown form of the real name, not the upper-cased column text, so an
        // unchanged edit compares equal to RkShownName(sCurrentFile).
        edit->setText(RkShownName(owner_->fileNameAt(index.row())));
        edit->selectAll();
    }

    // Nothing is written to the model; the row keeps its old text until the refresh after the
    // rename rebuilds the list.
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &) const override
    {
        auto *edit = qobject_cast<QLineEdit *>(editor);
        if (!edit)
            return;
        const QString text = edit->text();
        // The QPointer lets the queued call notice a window that was destroyed before it ran.
        QPointer<frmRkSelFile> owner(owner_);
        // After the editor has closed: the refresh rebuilds the list.
        QTimer::singleShot(0, owner_, [owner, text] {
            if (owner)
                owner->lstViewFiles_AfterLabelEdit(text);
        });
    }

private:
    frmRkSelFile *owner_;
};

// A QPointer, so a window that has been deleted is created anew by the next rkSelFile call.
QPointer<frmRkSelFile> gSelFile;

bool samePath(const QString &a, const QString &b)
{
    // Both paths go through cleanFolderPath before the exact comparison.
    return cleanFolderPath(a) == cleanFolderPath(b);
}

}

frmRkSelFile *rkSelFile(Session &session, QWidget *owner)
{
    // Only the first call's session and owner are used; later calls return the existing window and
    // ignore their arguments.
    if (!gSelFile)
        gSelFile = new frmRkSelFile(session, owner);
    return gSelFile;
}

bool rkSelFileVisible()
{
    return gSelFile && gSelFile->isVisible();
}

frmRkSelFile::frmRkSelFile(Session &session, QWidget *owner) : QDialog(owner), session_(session)
{
    setObjectName("frmRkSelFile");
    setTag(this, 620);
    setWindowTitle("Välj önskat NcProgram");
    setModal(true);
    setSizeGripEnabled(true);
    // The prompts are callable members. mnuPopupNewFolder_Click and mnuPopupRoot_Click call
    // through them and do nothing when they are empty.
    inputBox = [this](const QString &prompt, const QString &title) {
        return QInputDialog::getText(this, title, prompt);
    };
    folderBrowser = [this](const QString &prompt, const QString &initial) {
        return RkBrowseFolderTree(this, prompt, ExpandExePath(initial));
    };
    buildControls();
    buildMenus();
    Form_Load();
    // A shown folder that goes away while the window is up is told at once.
    folderCheck_.setInterval(1000);
    connect(&folderCheck_, &QTimer::timeout, this, [this] { checkShownFolder(); });
}

bool frmRkSelFile::checkShownFolder()
{
    // While its message box is up, the timer still fires in that box's event loop; `telling_`
    // keeps those calls from raising a second box.
    if (telling_)
        return false;
    const QString root = FoTrVi->RootFolder();
    QString gone, why;
    bool rootGone = false;
    // While the tree shows the home folder after a failed root, there is no machine root to check.
    if (!homeFallback_ && !root.isEmpty()) {
        const OpenedFolder top(RkNativePath(root));
        if (!top.isOpen()) {
            rootGone = true;
            gone = root;
            // EPERM from OpenedFolder means a link was refused, and its problem() text explains
            // that better than the generic message.
            if (top.error() == EPERM)
                why = top.problem(); // a link that is not followed
        }
    }
    if (gone.isEmpty() && !sCurrentPath.isEmpty()) {
        const OpenedFolder now(RkNativePath(sCurrentPath));
        if (!now.isOpen()) {
            gone = sCurrentPath;
            if (now.error() == EPERM)
                why = now.problem(); // a link that is not followed
        } else if (shownFolder_ && shownFolder_->isOpen() && samePath(shownFolder_->path(), sCurrentPath)
                   && !shownFolder_->sameFolder(now)) {
            // Moved away, with another folder or a link in its place: what
            // the list shows is not what the path names now.
            gone = sCurrentPath;
            why = QStringLiteral("Mappen \"%1\" har flyttats eller bytts ut sedan listan visades. Listan är tömd; "
                                 "välj mappen i trädet igen.")
                      .arg(RkShownName(cleanFolderPath(sCurrentPath)));
        }
    }
    // True tells the caller to go on; false means the list was emptied and the user told.
    if (gone.isEmpty())
        return true;
    // Nothing of another folder stands in for it: the list is emptied and
    // the user chooses where to go.
    if (rootGone)
        FoTrVi->clearTree();
    // With the current path cleared, later checks have nothing to compare, so the message comes
    // only once per loss.
    sCurrentPath.clear();
    sCurrentFile.clear();
    shownFolder_.reset();
    lstViewFiles->clear();
    txtPreView->clear();
    setSelectionCommands(false);
    telling_ = true;
    if (why.isEmpty())
        why = QStringLiteral("Mappen \"%1\" finns inte längre eller kan inte läsas.").arg(RkShownName(cleanFolderPath(gone)));
    RkMsgBox(why, MbButtons::Ok, MbIcon::Exclamation, windowTitle(), 0, this);
    telling_ = false;
    return false;
}

OpenedFolder frmRkSelFile::heldFolder(const QString &folder) const
{
    // A duplicate gives the caller its own handle on the listed folder, still valid if
    // shownFolder_ is reset meanwhile.
    if (shownFolder_ && shownFolder_->isOpen() && samePath(shownFolder_->path(), folder))
        return shownFolder_->duplicate();
    // Any other folder is opened by its path now.
    return OpenedFolder(RkNativePath(folder));
}

frmRkSelFile::~frmRkSelFile()
{
    // The window's placement is saved when the window is destroyed as well as on every hide.
    savePlacement();
}

void frmRkSelFile::buildControls()
{
    cmbMaskiner = new QComboBox(this);
    cmbMaskiner->setObjectName("cmbMaskiner");
    cmbMaskiner->setFont(QFont("Verdana"));
    cmbMaskiner->setEditable(false);

    FoTrVi = new FolderTree(this);
    FoTrVi->setObjectName("FoTrVi");

    lstViewFiles = new QTreeWidget(this);
    lstViewFiles->setObjectName("lstViewFiles");
    lstViewFiles->setRootIsDecorated(false);
    lstViewFiles->setUniformRowHeights(true);
    lstViewFiles->setAllColumnsShowFocus(true);
    lstViewFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstViewFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A rename starts only through mnuRename_Click's editItem.
    lstViewFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own sorting stays off. sortList sorts explicitly, and header clicks go to
    // lstViewFiles_ColumnClick.
    lstViewFiles->setSortingEnabled(false);
    lstViewFiles->setItemDelegateForColumn(0, new RenameDelegate(this));
    lstViewFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    lstViewFiles->header()->setSectionsClickable(true);
    lstViewFiles->header()->setSortIndicatorShown(true);
    lstViewFiles->header()->setStretchLastSection(false);
    // The filter catches Enter on the list for openCurrent.
    lstViewFiles->installEventFilter(this);

    txtPreView = new QPlainTextEdit(this);
    txtPreView->setObjectName("txtPreView");
    QFont mono(RkFixedFontFamily(QStringLiteral("Courier New")));
    txtPreView->setFont(mono);
    txtPreView->setReadOnly(true);
    txtPreView->setLineWrapMode(QPlainTextEdit::NoWrap);
    // 1700 twips at 15 twips per pixel make 113 pixels.
    txtPreView->setFixedHeight(1700 / kTwipsPerPixel);

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(cmbMaskiner);
    leftLayout->addWidget(FoTrVi, 1);
    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(lstViewFiles, 1);
    rightLayout->addWidget(txtPreView);

    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName("Splitter");
    Splitter->addWidget(left);
    Splitter->addWidget(right);
    Splitter->setChildrenCollapsible(false);
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 3);

    Picture1 = new QWidget(this);
    Picture1->setObjectName("Picture1");
    Label1 = new QLabel("Urval ", Picture1);
    Label1->setObjectName("Label1");
    setTag(Label1, 623);
    txtSearch = new QLineEdit(Picture1);
    txtSearch->setObjectName("txtSearch");
    txtSearch->setMaximumWidth(160);
    cmdShowFiles = new QPushButton("Visa urval", Picture1);
    cmdShowFiles->setObjectName("cmdShowFiles");
    setTag(cmdShowFiles, 621);
    cmdSend = new QPushButton("&Sänd", Picture1);
    cmdSend->setObjectName("cmdSend");
    setTag(cmdSend, 622);
    cmdOpen = new QPushButton("&Öppna", Picture1);
    cmdOpen->setObjectName("cmdOpen");
    setTag(cmdOpen, 50);
    cmdAbort = new QPushButton("&Avbryt", Picture1);
    cmdAbort->setObjectName("cmdAbort");
    setTag(cmdAbort, 10);
    // With no auto-default button, Enter in the search box reaches returnPressed and shows the
    // selection instead of pressing a button.
    for (QPushButton *b : {cmdShowFiles, cmdSend, cmdOpen, cmdAbort}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto *bottom = new QHBoxLayout(Picture1);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(Label1);
    bottom->addWidget(txtSearch);
    bottom->addWidget(cmdShowFiles);
    bottom->addStretch();
    bottom->addWidget(cmdSend);
    bottom->addWidget(cmdOpen);
    bottom->addWidget(cmdAbort);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(Splitter, 1);
    layout->addWidget(Picture1);

    connect(cmbMaskiner, &QComboBox::activated, this, [this](int) { cmbMaskiner_Click(); });
    connect(FoTrVi, &FolderTree::folderChanged, this, &frmRkSelFile::FoTrVi_FolderClick);
    connect(FoTrVi, &QTreeView::clicked, this, [this] {
        if (!session_.settings().values().showAllFiles)
            txtSearch->setFocus();
    });
    connect(FoTrVi, &FolderTree::contextMenuAt, this, [this](const QPoint &p) { mnuPopup->popup(p); });
    connect(lstViewFiles, &QTreeWidget::itemSelectionChanged, this, &frmRkSelFile::lstViewFiles_ItemClick);
    // GetFirstSelected also sets sCurrentFile, so cmdOpen_Click opens the first selected row. A
    // double-click with nothing selected does nothing.
    connect(lstViewFiles, &QTreeWidget::itemDoubleClicked, this, [this] {
        bool found = false;
        GetFirstSelected(found);
        if (found)
            cmdOpen_Click();
    });
    connect(lstViewFiles, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { mnuArkiv->popup(lstViewFiles->viewport()->mapToGlobal(p)); });
    connect(lstViewFiles->header(), &QHeaderView::sectionClicked, this, &frmRkSelFile::lstViewFiles_ColumnClick);
    // The ratio is kept for the first showing's splitter sizes; a zero total is skipped to avoid
    // dividing by zero.
    connect(Splitter, &QSplitter::splitterMoved, this, [this] {
        const QList<int> s = Splitter->sizes();
        const int total = s.value(0) + s.value(1);
        if (total > 0)
            sngSplitRatio = double(s.value(0)) / total;
    });
    connect(txtSearch, &QLineEdit::returnPressed, this, &frmRkSelFile::cmdShowFiles_Click);
    connect(cmdShowFiles, &QPushButton::clicked, this, &frmRkSelFile::cmdShowFiles_Click);
    connect(cmdSend, &QPushButton::clicked, this, &frmRkSelFile::cmdSend_Click);
    connect(cmdOpen, &QPushButton::clicked, this, &frmRkSelFile::cmdOpen_Click);
    connect(cmdAbort, &QPushButton::clicked, this, &frmRkSelFile::cmdAbort_Click);
}

void frmRkSelFile::buildMenus()
{
    menuBar = new QMenuBar(this);
    menuBar->setObjectName("menuBar");
    layout()->setMenuBar(menuBar);

    // An id of 0 gives the action no language tag. Shortcuts are window-wide so they work from the
    // list, the tree and the search box alike.
    auto action = [this](QMenu *menu, const char *name, const QString &text, int id,
                         const QKeySequence &key = {}) {
        QAction *a = menu->addAction(text);
        a->setObjectName(name);
        if (id)
            setTag(a, id);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        return a;
    };

    mnuArkiv = menuBar->addMenu("Arkiv");
    mnuArkiv->setObjectName("mnuArkiv");
    setTag(mnuArkiv->menuAction(), 630);
    mnuOpen = action(mnuArkiv, "mnuOpen", "Öppna", 631, QKeySequence("Ctrl+O"));
    mnuRename = action(mnuArkiv, "mnuRename", "Döp Om", 641, QKeySequence(Qt::Key_F2));
    mnuDelete = action(mnuArkiv, "mnuDelete", "&Radera", 632, QKeySequence(Qt::Key_Delete));
    mnuPrint = mnuArkiv->addMenu("&Skriv");
    mnuPrint->setObjectName("mnuPrint");
    setTag(mnuPrint->menuAction(), 633);
    mnuPrintProg = action(mnuPrint, "mnuPrintProg", "Ncprogram", 634);
    mnuPrintFDir = action(mnuPrint, "mnuPrintFDir", "Prog lista", 635);
    // "Ncprogram" follows the selection (setSelectionCommands); "Prog lista" is always there.
    mnuPrintProg->setEnabled(false);
    bar = mnuArkiv->addSeparator();
    bar->setObjectName("bar");
    mnuCleanOld = action(mnuArkiv, "mnuCleanOld", "Städa", 652);
    mnubar2 = mnuArkiv->addSeparator();
    mnubar2->setObjectName("mnubar2");
    mnuClose = action(mnuArkiv, "mnuClose", "&Stäng", 636);

    mnuVisa = menuBar->addMenu("&Visa");
    mnuVisa->setObjectName("mnuVisa");
    setTag(mnuVisa->menuAction(), 637);
    mnuVisaPar = action(mnuVisa, "mnuVisaPar", "&Första parentes ", 638, QKeySequence("Ctrl+P"));
    mnuVisaPar->setCheckable(true);
    mnuVisaFirstBlock = action(mnuVisa, "mnuVisaFirstBlock", "Första &block", 639, QKeySequence("Ctrl+B"));
    mnuVisaFirstBlock->setCheckable(true);
    mnuVisaUppdat = action(mnuVisa, "mnuVisaUppdat", "&Uppdatera", 640, QKeySequence(Qt::Key_F5));
    mnuShowAllFiles = action(mnuVisa, "mnuShowAllFiles", "Visa alla versioner", 653);
    mnuShowAllFiles->setCheckable(true);

    mnuPopup = new QMenu("Popup", this);
    mnuPopup->setObjectName("mnuPopup");
    mnuPopupRoot = action(mnuPopup, "mnuPopupRoot", "Ändra root-nivå", 0, QKeySequence(Qt::Key_F4));
    mnuPopupNewFolder = action(mnuPopup, "mnuPopupNewFolder", "Skapa ny mapp", 0);
    // The tree menu is never in the menu bar; its shortcut works in the whole window.
    addAction(mnuPopupRoot);

    connect(mnuOpen, &QAction::triggered, this, &frmRkSelFile::cmdOpen_Click);
    connect(mnuRename, &QAction::triggered, this, &frmRkSelFile::mnuRename_Click);
    connect(mnuDelete, &QAction::triggered, this, &frmRkSelFile::mnuDelete_Click);
    connect(mnuPrintProg, &QAction::triggered, this, [this] {
        // sCurrentPath ends with a separator (RkAddBackslash), so plain concatenation forms the
        // file path.
        const QString path = sCurrentPath + sCurrentFile;
        if (checkUnfinishedSaves({path}, ProgramUse::Print, this))
            RkPrintFile(path, this);
    });
    connect(mnuPrintFDir, &QAction::triggered, this, [this] {
        if (!checkShownFolder())
            return;
        // The rows as the list shows them, in its order and columns.
        std::vector<QStringList> rows;
        const int columns = lstViewFiles->columnCount();
        // GetListItemText counts rows from 1, hence the loop from 1 to the row count.
        for (int i = 1; i <= lstViewFiles->topLevelItemCount(); ++i) {
            QStringList row;
            for (int c = 0; c < columns; ++c)
                row << GetListItemText(i, c);
            rows.push_back(row);
        }
        // Four or more columns means the comment column is shown.
        PrintFileList(rows, columns >= 4, RkShownName(sCurrentPath), this);
    });
    connect(mnuCleanOld, &QAction::triggered, this, &frmRkSelFile::mnuCleanOld_Click);
    connect(mnuClose, &QAction::triggered, this, &frmRkSelFile::mnuClose_Click);
    connect(mnuVisaPar, &QAction::triggered, this, [this](bool on) {
        // Turning comments on or off rescans the folder, since the column set and the comment
        // reads change.
        bShowComments = on;
        cmdShowFiles_Click();
    });
    // Turning the preview on fills it at once for the current file.
    connect(mnuVisaFirstBlock, &QAction::triggered, this, [this](bool on) {
        bShowPreview = on;
        txtPreView->setVisible(on);
        if (on)
            ShowPreview();
    });
    connect(mnuVisaUppdat, &QAction::triggered, this, &frmRkSelFile::cmdShowFiles_Click);
    connect(mnuShowAllFiles, &QAction::triggered, this, [this](bool on) {
        // Showing all versions swaps the filter for "*.*" in FillFileList, so the list is rebuilt.
        bShowAllVersions = on;
        cmdShowFiles_Click();
    });
    connect(mnuPopupRoot, &QAction::triggered, this, &frmRkSelFile::mnuPopupRoot_Click);
    connect(mnuPopupNewFolder, &QAction::triggered, this, &frmRkSelFile::mnuPopupNewFolder_Click);
}

void frmRkSelFile::applyLanguage()
{
    // sortList recognises columns by these titles, so they must be set before any list is filled.
    sColFileName = RkText(642, "FILNAMN");
    sColComment = RkText(643, "KOMMENTAR");
    sColChanged = RkText(644, "ÄNDRAD");
    sColSize = RkText(645, "STORLEK");
    // In Swedish the menus keep their built-in texts.
    if (!gbNotSwedish)
        return;
    SetLanguage(this);
    // Only these actions are translated here. mnuCleanOld and mnuShowAllFiles get their texts in
    // Form_Activate, on every showing.
    for (QAction *a : {mnuArkiv->menuAction(), mnuOpen, mnuRename, mnuDelete, mnuPrint->menuAction(),
                       mnuPrintProg, mnuPrintFDir, mnuClose, mnuVisa->menuAction(), mnuVisaPar,
                       mnuVisaFirstBlock, mnuVisaUppdat}) {
        const QString tag = tagOf(a);
        if (!tag.isEmpty())
            a->setText(RkGetLanguage(tag.toInt()));
    }
}

// Once per run, when the window is created.
void frmRkSelFile::Form_Load()
{
    RkGuard("Form_Load()", [&] {
        sngSplitRatio = 0.25;
        applyLanguage();
        cmdSend->show();
        // The comment column starts as the scanComment setting says, and the menu check follows
        // it.
        bShowComments = session_.settings().values().scanComment;
        mnuVisaPar->setChecked(bShowComments);
        // The preview stays hidden until "Första block" is checked.
        txtPreView->hide();
        setSelectionCommands(false);
        restorePlacement();
    });
}

void frmRkSelFile::restorePlacement()
{
    const SettingValues stored = session_.settings().values();
    // The minimum size of 7400 by 3000 twips is applied to the stored values before they are
    // converted to pixels.
    QRect r(placementPixels(stored.fileLeft, kTwipsPerPixel), placementPixels(stored.fileTop, kTwipsPerPixel),
            placementPixels(std::max(stored.fileWidth, 7400), kTwipsPerPixel),
            placementPixels(std::max(stored.fileHeight, 3000), kTwipsPerPixel));
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect avail = s->availableGeometry();
        // The size is clamped to the primary screen's available area before the position is
        // checked.
        r.setWidth(std::min(r.width(), avail.width()));
        r.setHeight(std::min(r.height(), avail.height()));
        // A placement off every screen comes back into view.
        if (!avail.intersects(r) || !avail.contains(r.topLeft()))
            r.moveCenter(avail.center());
    }
    move(r.topLeft());
    resize(r.size());
}

void frmRkSelFile::savePlacement()
{
    // The batch collects the four writes below into one.
    IniWriteBatch batch; // one write, one report if it fails
    // Kept as shown, so the next save compares with what is stored now.
    session_.settings().change([this](SettingValues &v) {
        const auto save = [](const char *key, int pixels, int &stored) {
            // placementTwips gets the stored value along with the pixels to produce the value to
            // keep.
            stored = int(placementTwips(pixels, stored, kTwipsPerPixel));
            SaveIniSetting("Settings", key, QString::number(stored));
        };
        save("FileLeft", x(), v.fileLeft);
        save("FileTop", y(), v.fileTop);
        save("FileWidth", width(), v.fileWidth);
        save("FileHeight", height(), v.fileHeight);
    });
}

void frmRkSelFile::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Applied once, at the first showing, when the splitter has its real width. With a width of
    // 800 and the ratio 0.25 the sides get 200 and 600.
    if (!splitApplied_) {
        splitApplied_ = true;
        const int w = Splitter->width();
        const int leftW = int(std::lround(w * sngSplitRatio));
        Splitter->setSizes({leftW, std::max(1, w - leftW)});
    }
    Form_Activate();
}

// Every time the window is shown.
void frmRkSelFile::Form_Activate()
{
    RkGuard("Form_Activate()", [&] {
        // While `activating_` is set, FoTrVi_FolderClick leaves the list alone; the list is filled
        // once at the end. It is cleared again after RkGuard in case the body stops early.
        activating_ = true;
        mnuCleanOld->setText(RkText(652, "Städa"));
        const bool backups = session_.features().values().makeBackup;
        mnuCleanOld->setVisible(backups);
        mnuShowAllFiles->setText(RkText(653, "Visa alla versioner"));
        mnuShowAllFiles->setVisible(backups);
        mnubar2->setVisible(backups);
        // Without backups there is nothing to show all versions of, so the option is turned off as
        // well as hidden.
        if (!backups) {
            bShowAllVersions = false;
            mnuShowAllFiles->setChecked(false);
        }
        // The tree is rooted anew for another machine, at the first showing, and
        // when its root folder has gone away or was missing the last time.
        const bool rootGone = homeFallback_ || !RkFolderReadable(FoTrVi->RootFolder());
        // Machine names match without regard to case, as their files do.
        const QString current = session_.machine().name();
        // At the first showing the combo is empty, so it always counts as changed.
        const bool changed = cmbMaskiner->currentText().compare(current, Qt::CaseInsensitive) != 0;
        bool chosen = false;
        if (changed) {
            FillComboWithFiles(gsDataPath, "cfg", cmbMaskiner);
            // An exact match is preferred; a match ignoring case is the second choice.
            int index = cmbMaskiner->findText(current, Qt::MatchFixedString | Qt::MatchCaseSensitive);
            if (index < 0)
                index = cmbMaskiner->findText(current, Qt::MatchFixedString);
            // Index -1 leaves the combo without a choice and the tree unrooted by a machine.
            cmbMaskiner->setCurrentIndex(index);
            if (index >= 0) {
                cmbMaskiner_Click(); // roots the tree at the machine's folder
                chosen = true;
            }
        }
        sSelectedFile.clear();
        if (changed || rootGone) {
            // When a machine was chosen, cmbMaskiner_Click has already tried the root and
            // homeFallback_ tells whether it worked. Otherwise the stored root is tried again.
            const bool rooted = chosen ? !homeFallback_ : rootTree(sRootPath);
            if (rooted && !sPreSelectedPath.isEmpty()) {
                FoTrVi->setSelectedFolder(sPreSelectedPath);
                sLastPath = sPreSelectedPath;
            }
        }
        if (!session_.settings().values().showAllFiles)
            txtSearch->setFocus();
        else
            lstViewFiles->setFocus();
        activating_ = false;
        // The list is filled only while the shown folder still checks out.
        if (checkShownFolder())
            FillFileList(sCurrentPath, bShowComments, sSearchPattern);
        folderCheck_.start();
        // Every showing starts without a choice: nothing of the last one is
        // opened or sent by mistake.
        sCurrentFile.clear();
        txtPreView->clear();
        setSelectionCommands(false);
    });
    activating_ = false;
}

bool frmRkSelFile::rootTree(const QString &root)
{
    // The root must be an absolute, readable folder that the tree accepts. A relative path or one
    // of another system falls to the home folder.
    const QString folder = RkNativePath(ExpandExePath(root));
    if (QDir::isAbsolutePath(folder) && RkFolderReadable(folder) && FoTrVi->setRootFolder(folder)) {
        homeFallback_ = false;
        return true;
    }
    // Missing, unreadable, or a path of another system (C:\NCPROG\): no other
    // folder's files stand in for it. The tree offers the home folder.
    homeFallback_ = true;
    // The list and the current choice are cleared so nothing from the previous folder can be
    // opened or sent.
    FoTrVi->setRootFolder(QDir::homePath(), false);
    sCurrentPath.clear();
    sCurrentFile.clear();
    lstViewFiles->clear();
    txtPreView->clear();
    setSelectionCommands(false);
    RkMsgBox(QStringLiteral("Maskinens programmapp \"%1\" finns inte eller kan inte läsas.\r\n\r\n"
                            "Välj en mapp i trädet, eller ange rätt sökväg under Inställningar CNC.")
                 .arg(RkShownName(root)),
             MbButtons::Ok, MbIcon::Exclamation, windowTitle(), 0, this);
    return false;
}

void frmRkSelFile::hideEvent(QHideEvent *e)
{
    // The timer stops first, so no folder check runs while the window is hidden.
    folderCheck_.stop();
    QDialog::hideEvent(e);
    savePlacement();
}

void frmRkSelFile::closeEvent(QCloseEvent *e)
{
    // The close box is Abort; the window stays loaded.
    if (isVisible())
        cmdAbort_Click();
    e->accept();
}

// Overriding reject makes Esc record the path like Abort, rather than only closing.
void frmRkSelFile::reject()
{
    // Esc and the close box.
    cmdAbort_Click();
}

bool frmRkSelFile::eventFilter(QObject *watched, QEvent *e)
{
    // Enter on the list itself (not in the rename edit inside it) opens.
    if (watched == lstViewFiles && e->type() == QEvent::KeyPress && focusWidget() == lstViewFiles) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Only a bare Enter opens; with a modifier the key goes on to the dialog.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
            openCurrent();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void frmRkSelFile::cmbMaskiner_Click()
{
    RkGuard("cmbMaskiner_Click()", [&] {
        // An empty machine name changes nothing.
        if (cmbMaskiner->currentText().isEmpty())
            return;
        session_.machine().use(cmbMaskiner->currentText(), machineFile(cmbMaskiner->currentText()));
        sSelectedFile.clear();
        // The root and send folders are read from the newly chosen machine.
        sRootPath = GetDefaultPath("root");
        sPreSelectedPath = GetDefaultPath("send");
        const QString root = ExpandExePath(sRootPath);
        // The tree is re-rooted only when it shows the home folder or another root. A failed root
        // stops the preselection below.
        if ((homeFallback_ || !samePath(FoTrVi->RootFolder(), root)) && !rootTree(root))
            return;
        // The send folder is selected only when it differs from the last folder used.
        if (!sPreSelectedPath.isEmpty() && !samePath(sLastPath, sPreSelectedPath)) {
            sLastPath = ExpandExePath(sPreSelectedPath);
            FoTrVi->setSelectedFolder(sLastPath);
        }
    });
}

void frmRkSelFile::FoTrVi_FolderClick(const QString &path)
{
    RkGuard("FoTrVi_FolderClick()", [&] {
        // A trailing separator lets sCurrentPath + name form a file path everywhere else.
        sCurrentPath = RkAddBackslash(path);
        if (!checkShownFolder())
            return;
        sCurrentFile.clear();
        txtPreView->clear();
        // The search box is emptied; the last "Visa urval" pattern stays.
        txtSearch->clear();
        // During activation the tree may change folders several times; the list is filled once
        // afterwards.
        if (activating_) {
            // The activation fills the list itself once the tree is settled.
        } else if (session_.settings().values().showAllFiles) {
            FillFileList(sCurrentPath, mnuVisaPar->isChecked(), QString());
        } else {
            lstViewFiles->clear();
        }
        setSelectionCommands(false);
    });
}

QString frmRkSelFile::searchText() const
{
    return txtSearch->text();
}

void frmRkSelFile::cmdShowFiles_Click()
{
    RkGuard("cmdShowFiles_Click()", [&] {
        WaitCursor wait;
        sCurrentFile.clear();
        txtPreView->clear();
        if (!checkShownFolder())
            return;
        // The kept pattern is the search text plus "*". An empty search stays empty, so the search
        // part passes every name.
        sSearchPattern = searchText().isEmpty() ? QString() : searchText() + '*';
        FillFileList(sCurrentPath, bShowComments, sSearchPattern);
        setSelectionCommands(false);
    });
}

void frmRkSelFile::FillFileList(const QString &folder, bool showComments, const QString &pattern)
{
    RkGuard("FillFileList()", [&] {
        WaitCursor wait;
        // `filling_` keeps lstViewFiles_ItemClick from reacting to the clear and the additions.
        filling_ = true;
        lstViewFiles->setUpdatesEnabled(false);
        lstViewFiles->clear();
        QStringList titles;
        if (showComments)
            titles = {sColFileName, sColComment, sColChanged, sColSize};
        else
            titles = {sColFileName, sColChanged, sColSize};
        lstViewFiles->setColumnCount(int(titles.size()));
        lstViewFiles->setHeaderLabels(titles);

        const QString filter = bShowAllVersions ? QStringLiteral("*.*") : session_.settings().values().showFileExt;
        // The folder is opened once: what the list shows, and what delete,
        // rename and the clean-up act on, is this folder.
        auto opened = std::make_unique<OpenedFolder>(RkNativePath(folder));
        const std::vector<FolderEntry> entries = RkScanFolder(*opened, pattern, filter, showComments);
        shownFolder_ = std::move(opened);

        QList<QTreeWidgetItem *> items;
        items.reserve(qsizetype(entries.size()));
        for (const FolderEntry &e : entries) {
            // The shown name is upper-cased for the column; its sort value comes from that same
            // text.
            const QString shown = RkShownName(e.name).toUpper();
            QStringList texts;
            texts << shown;
            if (showComments)
                texts << e.comment.toUpper();
            texts << FileTimeToText(e.modifiedMs) << QString::number(e.size);
            items << new FileItem(texts, e.name, RkSortValue(shown), e.size, e.modifiedMs);
        }
        lstViewFiles->addTopLevelItems(items);
        if (!items.isEmpty()) {
            // A new list is sorted ascending by name, and sortOrder_ is reset with it, so the next
            // header click sorts descending.
            sortOrder_ = Qt::AscendingOrder;
            sortList(0, sortOrder_);
            // Wide enough for both the contents and the title.
            for (int c = 0; c < lstViewFiles->columnCount(); ++c)
                lstViewFiles->resizeColumnToContents(c);
        } else {
            // An empty list sizes its columns to the header texts instead.
            for (int c = 0; c < lstViewFiles->columnCount(); ++c)
                lstViewFiles->setColumnWidth(c, lstViewFiles->header()->sectionSizeHint(c));
        }
        lstViewFiles->setUpdatesEnabled(true);
        filling_ = false;
    });
    // Reset again after RkGuard, in case the body stopped before its own reset.
    filling_ = false;
    lstViewFiles->setUpdatesEnabled(true);
}

void frmRkSelFile::sortList(int column, Qt::SortOrder order)
{
    // The sort kind is chosen from the header title. The name column sorts by number only with the
    // numberSort setting, and the comment column always sorts as text.
    const QString title = lstViewFiles->headerItem()->text(column);
    if (title == sColSize)
        gFileSortKind = SortKind::Size;
    else if (title == sColFileName && session_.settings().values().numberSort)
        gFileSortKind = SortKind::NameNumber;
    else if (title == sColChanged)
        gFileSortKind = SortKind::Time;
    else
        gFileSortKind = SortKind::Text;
    lstViewFiles->sortItems(column, order);
    lstViewFiles->header()->setSortIndicator(column, order);
    // Reset so that later comparisons, outside a sort, see Text.
    gFileSortKind = SortKind::Text;
}

void frmRkSelFile::lstViewFiles_ColumnClick(int column)
{
    RkGuard("lstViewFiles_ColumnClick()", [&] {
        // Every click reverses the order, whichever column was clicked before.
        sortOrder_ = sortOrder_ == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
        sortList(column, sortOrder_);
    });
}

void frmRkSelFile::setSelectionCommands(bool enabled)
{
    // These six commands need a chosen file. "Prog lista" and the clean-up do not and stay as they
    // are.
    cmdOpen->setEnabled(enabled);
    mnuOpen->setEnabled(enabled);
    mnuDelete->setEnabled(enabled);
    mnuRename->setEnabled(enabled);
    cmdSend->setEnabled(enabled);
    mnuPrintProg->setEnabled(enabled);
}

void frmRkSelFile::lstViewFiles_ItemClick()
{
    // Selection changes caused by filling the list are ignored.
    if (filling_)
        return;
    RkGuard("lstViewFiles_ItemClick()", [&] {
        bool found = false;
        // GetFirstSelected sets sCurrentFile to the first selected row in list order, which is the
        // file the preview shows.
        GetFirstSelected(found);
        if (found) {
            setSelectionCommands(true);
            if (bShowPreview)
                ShowPreview();
        } else {
            setSelectionCommands(false);
        }
    });
}

QString frmRkSelFile::fileNameAt(int row) const
{
    // A row outside the list, or one that is not a FileItem, gives an empty name.
    auto *item = dynamic_cast<FileItem *>(lstViewFiles->topLevelItem(row));
    return item ? item->realName : QString();
}

int frmRkSelFile::GetFirstSelected(bool &found)
{
    // Returns the row counted from 1, or 0 when nothing is selected, and sets sCurrentFile as a
    // side effect.
    found = false;
    const int n = lstViewFiles->topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        if (lstViewFiles->topLevelItem(i)->isSelected()) {
            found = true;
            sCurrentFile = fileNameAt(i);
            return i + 1;
        }
    }
    return 0;
}

QString frmRkSelFile::GetListItemText(int index, int column) const
{
    // `index` counts from 1. The text is cut at a NUL and at 255 characters.
    const QTreeWidgetItem *item = lstViewFiles->topLevelItem(index - 1);
    if (!item || column < 0 || column >= lstViewFiles->columnCount())
        return {};
    return TrimAtNull(item->text(column)).left(255);
}

bool frmRkSelFile::IsListItemSelected(int index) const
{
    // `index` counts from 1, as in GetListItemText.
    const QTreeWidgetItem *item = lstViewFiles->topLevelItem(index - 1);
    return item && item->isSelected();
}

void frmRkSelFile::ShowPreview()
{
    RkGuard("ShowPreview()", [&] {
        if (sCurrentFile.isEmpty()) {
            txtPreView->clear();
            return;
        }
        const QString path = sCurrentPath + sCurrentFile;
        // A program whose save was left unfinished is asked about first; when the check returns
        // false the preview is cleared.
        if (!checkUnfinishedSaves({path}, ProgramUse::Preview, this)) {
            txtPreView->clear();
            return;
        }
        txtPreView->setPlainText(previewOfFile(path));
    });
}

// --- Exits ---

void frmRkSelFile::cmdOpen_Click()
{
    // Takes sCurrentFile as GetFirstSelected, openCurrent or the send loop last set it.
    sSelectedFile = sCurrentFile;
    sSelectedPath = sCurrentPath;
    sLastPath = sCurrentPath;
    done(QDialog::Accepted);
}

void frmRkSelFile::openCurrent()
{
    // Opens the current row, the one with focus, which may differ from the first selected row.
    const QTreeWidgetItem *item = lstViewFiles->currentItem();
    if (!item)
        return;
    // indexOfTopLevelItem takes a non-const pointer, hence the const_cast.
    sCurrentFile = fileNameAt(lstViewFiles->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)));
    cmdOpen_Click();
}

void frmRkSelFile::cmdAbort_Click()
{
    // Abort clears the chosen file but still records the folder as the last one used.
    sSelectedFile.clear();
    sSelectedPath = sCurrentPath;
    sLastPath = sCurrentPath;
    QDialog::done(QDialog::Rejected);
}

void frmRkSelFile::mnuClose_Click()
{
    // Unlike Abort, Close leaves the chosen file and paths as they were.
    QDialog::done(QDialog::Rejected);
}

// --- File operations ---

void frmRkSelFile::mnuRename_Click()
{
    RkGuard("mnuRename_Click()", [&] {
        bool found = false;
        const int index = GetFirstSelected(found);
        if (!found)
            return;
        // GetFirstSelected counts from 1, so the item index is one less.
        QTreeWidgetItem *item = lstViewFiles->topLevelItem(index - 1);
        // NoUpdate moves the current item without changing the selection before the edit starts.
        lstViewFiles->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        lstViewFiles->editItem(item, 0);
    });
}

void frmRkSelFile::selectFileInList(const QString &name)
{
    // Matches on the real name; the first equal row is made current and scrolled into view.
    for (int i = 0; i < lstViewFiles->topLevelItemCount(); ++i)
        if (fileNameAt(i) == name) {
            QTreeWidgetItem *item = lstViewFiles->topLevelItem(i);
            lstViewFiles->setCurrentItem(item);
            lstViewFiles->scrollToItem(item);
            return;
        }
}

void frmRkSelFile::lstViewFiles_AfterLabelEdit(const QString &newText)
{
    RkGuard("lstViewFiles_AfterLabelEdit()", [&] {
        const QString title = QStringLiteral("Fel vid omdöpning");
        QString renamedTo;
        // The edit starts with the name as shown: unchanged, the name on disk stays as it is.
        if (!newText.isEmpty() && !sCurrentFile.isEmpty() && newText != sCurrentFile
            && newText != RkShownName(sCurrentFile)) {
            // In the folder the list was made from, and only while the path
            // still names it.
            if (!checkShownFolder())
                return;
            // The rename happens in the folder the list was read from, through a duplicate of its
            // descriptor.
            const OpenedFolder folder = heldFolder(sCurrentPath);
            const QString refused = RkCheckNewName(newText);
            // Another entry of that name (letter case aside) is never replaced.
            bool taken = false;
            // The file's own entry is left out, so changing only the letter case of its name is
            // allowed.
            for (const QString &e : folder.entryNames())
                if (e != sCurrentFile && e.compare(newText, Qt::CaseInsensitive) == 0)
                    taken = true;
            const QString failed = QStringLiteral("Något fel uppstod vid omdöpning.");
            if (!refused.isEmpty()) {
                RkMsgBox(failed + QStringLiteral("\n\n") + refused, MbButtons::Ok, MbIcon::Critical, title, 0, this);
            } else if (taken) {
                RkMsgBox(failed
                             + QStringLiteral("\n\nDet finns redan en fil eller mapp med namnet %1. Filen döptes "
                                              "inte om.")
                                   .arg(newText),
                         MbButtons::Ok, MbIcon::Critical, title, 0, this);
            } else if (ShellRenameFileIn(folder, sCurrentFile, newText) != 0) {
                // A failure of the rename itself gets the general message only.
                RkMsgBox(failed, MbButtons::Ok, MbIcon::Critical, title, 0, this);
            } else {
                renamedTo = newText;
            }
        }
        // The list is refreshed in every case, including an unchanged name, and the renamed file
        // is selected in the new list.
        cmdShowFiles_Click();
        if (!renamedTo.isEmpty())
            selectFileInList(renamedTo);
    });
}

void frmRkSelFile::mnuDelete_Click()
{
    RkGuard("mnuDelete_Click()", [&] {
        // Only from the list: Del in the search box deletes characters, not files.
        if (focusWidget() != lstViewFiles)
            return;
        // Real names in list order.
        QStringList chosen;
        for (int i = 0; i < lstViewFiles->topLevelItemCount(); ++i)
            if (lstViewFiles->topLevelItem(i)->isSelected())
                chosen << fileNameAt(i);
        if (chosen.isEmpty())
            return;
        // A folder moved or swapped since the list was made is told, not acted in.
        if (!checkShownFolder())
            return;
        const QString question =
            chosen.size() == 1
                ? QStringLiteral("Vill du flytta %1 till papperskorgen?").arg(RkShownName(chosen.first()))
                : QStringLiteral("Vill du flytta de %1 markerade filerna till papperskorgen?").arg(chosen.size());
        // The folder the list was made from: a folder put in its place
        // meanwhile (a link to another one) is never entered.
        const OpenedFolder folder = heldFolder(sCurrentPath);
        if (RkMsgBox(question, MbButtons::YesNo, MbIcon::Question, QStringLiteral("Radera"), 1, this) != MbYes)
            return;
        QStringList gone;
        // Files are handled from the last selected to the first. prepend keeps the missing names
        // in list order for the message.
        for (qsizetype i = chosen.size() - 1; i >= 0; --i) {
            sCurrentFile = chosen[i];
            // Result 2 means there was nothing to delete. Any other nonzero result stops the run,
            // leaving the rows above it in the list untouched.
            const int result = ShellDeleteFileIn(folder, sCurrentFile, 64);
            if (result == 2) {
                gone.prepend(RkShownName(sCurrentFile)); // nothing to delete: told below
                continue;
            }
            if (result != 0) {
                RkMsgBox(QStringLiteral("Något fel uppstod vid raderingen.\n\n%1 kunde inte flyttas till "
                                        "papperskorgen (det finns ingen papperskorg för den här mappen, eller "
                                        "filen går inte att flytta). Filen raderades inte.")
                             .arg(RkShownName(sCurrentFile)),
                         MbButtons::Ok, MbIcon::Critical, QStringLiteral("Fel vid radering"), 0, this);
                break;
            }
        }
        if (!gone.isEmpty())
            RkMsgBox(QStringLiteral("Det finns ingen fil att radera med namnet:\n%1\n\nListan visas som mappen ser "
                                    "ut nu.")
                         .arg(gone.join('\n')),
                     MbButtons::Ok, MbIcon::Exclamation, QStringLiteral("Radera"), 0, this);
        // The list is rebuilt from the folder and focus returns to it for the next Del.
        cmdShowFiles_Click();
        lstViewFiles->setFocus();
    });
}

void frmRkSelFile::mnuPopupNewFolder_Click()
{
    RkGuard("mnuPopupNewFolder_Click()", [&] {
        // Without a prompt callable, or after Cancel, the name is empty and nothing is made.
        const QString name = inputBox ? inputBox(QStringLiteral("Ange namn på ny mapp: "), QStringLiteral("Ny mapp"))
                                      : QString();
        if (name.isEmpty())
            return;
        CreateNewFolder(name);
    });
}

bool frmRkSelFile::CreateNewFolder(const QString &name)
{
    return RkGuard("CreateNewFolder()", [&]() -> bool {
        // The empty name means "do nothing", which RkCheckNewName does not catch.
        if (name.isEmpty())
            return false;
        const QString refused = RkCheckNewName(name);
        if (!refused.isEmpty()) {
            RkMsgBox(refused, MbButtons::Ok, MbIcon::Critical, QStringLiteral("Fel"), 0, this);
            return false;
        }
        // The folder selected in the tree is the parent; the list's folder is used when none is
        // selected. An empty parent or a failed makeFolder gives the error box.
        QString parent = FoTrVi->SelectedFolder();
        if (parent.isEmpty())
            parent = cleanFolderPath(sCurrentPath);
        // Made in the folder opened now, never through a link another user
        // put on the way.
        if (parent.isEmpty() || OpenedFolder(RkNativePath(parent)).makeFolder(name) != 0) {
            RkMsgBox(QStringLiteral("Fel vid skapande av ny mapp."), MbButtons::Ok, MbIcon::Critical,
                     QStringLiteral("Fel"), 0, this);
            return false;
        }
        // The new folder is selected in the tree.
        FoTrVi->setSelectedFolder(QDir(parent).filePath(name));
        return true;
    });
}

void frmRkSelFile::mnuPopupRoot_Click()
{
    RkGuard("mnuPopupRoot_Click()", [&] {
        // The browser starts at the machine's root folder key; choosing the same folder changes
        // nothing.
        const QString root = session_.machine().keys().rootFolder;
        const QString folder = folderBrowser ? folderBrowser(QStringLiteral("Välj ny grundsökväg."), root) : QString();
        // This root is set directly, without the checks in rootTree.
        if (!folder.isEmpty() && folder != root)
            FoTrVi->setRootFolder(folder);
    });
}

void frmRkSelFile::cmdSend_Click()
{
    RkGuard("cmdSend_Click()", [&] {
        if (!checkShownFolder())
            return;
        // The selected programs in list order, one after the other.
        QStringList paths;
        QString shown; // the list's text of the (last) file, for the send window's caption
        // The separator is added again so every path joins folder and name.
        const QString folder = RkAddBackslash(sCurrentPath);
        // Each selected row adds its path in list order. sCurrentFile and `shown` end as the last
        // selected row.
        for (int i = 0; i < lstViewFiles->topLevelItemCount(); ++i) {
            if (!lstViewFiles->topLevelItem(i)->isSelected())
                continue;
            sCurrentFile = fileNameAt(i);
            // GetListItemText counts from 1, so row i is i + 1.
            shown = GetListItemText(i + 1, 0);
            paths << folder + sCurrentFile;
        }
        // A program whose save was cut short is asked about before any of
        // the programs is read for sending.
        if (!checkUnfinishedSaves(paths, ProgramUse::Send, this))
            return;
        // The caption passed along is the last selected file's column text.
        sendFilesToCnc(session_, paths, this, shown);
    });
}

void frmRkSelFile::mnuCleanOld_Click()
{
    RkGuard("mnuCleanOld_Click()", [&] {
        if (!checkShownFolder())
            return;
        // The clean-up dialog lists and deletes in the folder held for the list; the list is
        // refreshed afterwards.
        FindBackupFiles(sCurrentPath);
        cmdShowFiles_Click();
    });
}

frmConfirmBackupDelete *frmRkSelFile::backupDialog()
{
    // One dialog is created on first use and kept as a child of this window.
    if (!backupDialog_)
        backupDialog_ = new frmConfirmBackupDelete(this);
    return backupDialog_;
}

void frmRkSelFile::FindBackupFiles(const QString &folder)
{
    RkGuard("FindBackupFiles()", [&] {
        // The folder the list was made from (or opened now for another one):
        // the names are listed and, after the questions, deleted in this
        // folder, even when its path names another one by then.
        OpenedFolder opened = heldFolder(folder);
        QStringList names;
        {
            // The wait cursor covers only the listing and is gone before the dialog shows.
            WaitCursor wait;
            names = RkListBackupFiles(opened);
        }
        frmConfirmBackupDelete *dlg = backupDialog();
        dlg->sBackupPath = RkAddBackslash(folder);
        // The opened folder is moved into the dialog, which deletes the names in it; `opened` is
        // not used after this.
        dlg->setFolder(std::move(opened));
        dlg->setNames(names);
        // The dialog runs modally.
        dlg->exec();
    });
}

}
