/*
 * Reads a macro package folder, checks it, copies its files into a folder below the program folder
 * and registers the macro in the main settings file. readMacroPackage opens the package folder
 * once, reads MACRO.INI, turns MACROPATH into a relative target, walks that target with findTarget
 * and picks the files to copy, recording each file's identity. MacroFileCopy then does the copy in
 * order: stage() writes temporary copies, commit() renames them into place and sets aside any file
 * they replace, and then finish() or rollback() ends it. The destructor rolls back any copy that
 * was neither finished nor rolled back. RkImportMacroPackage drives this and asks the user whether
 * to upgrade or overwrite.
 */
#include "documents/macropackage.h"

#include "core/errors.h"
#include "core/fd.h"
#include "core/filenames.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "core/language.h"
#include "core/msgbox.h"
#include "core/openedfolder.h"
#include "core/paths.h"
#include "core/progress.h"
#include "core/sessionstate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumrik {

namespace {

QString programFolder()
{
    // Trailing slashes are stripped, but a lone "/" is kept because the loop needs more than one
    // character: "/opt/lum//" gives "/opt/lum".
    QString p = RkNativePath(gsDataPath);
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    return p;
}

// "MACROPATH" below the program folder, "/" separated, or "" when it does not
// name a folder inside it. A value with a leading "\" is relative too (the
// program folder and the value are joined by a separator); one with a
// leading "/" is an absolute path of this system and refused.
QString relativeMacroPath(const QString &raw, QString *problem)
{
    QString rel;
    // A value with a placeholder is expanded and must lie strictly below the program folder. With
    // the folder "/opt/lum", "/opt/lum/Macron/X" gives "Macron/X", while "/opt/lum" itself fails
    // because it lacks the trailing "/".
    if (raw.contains(QLatin1String("[exedir]"), Qt::CaseInsensitive)
        || raw.contains(QLatin1String("[exedrive]"), Qt::CaseInsensitive)) {
        const QString expanded = QDir::cleanPath(ExpandExePath(raw));
        const QString base = programFolder() + '/';
        if (!expanded.startsWith(base)) {
            *problem = QStringLiteral("Mappen i MACROPATH (%1) ligger inte i programmappen.").arg(expanded);
            return {};
        }
        rel = expanded.mid(base.size());
    } else {
        // A second character of ':' is taken as a drive letter, as in "C:\Macron", and refused.
        if (raw.size() > 1 && raw[1] == ':') {
            *problem = QStringLiteral("MACROPATH (%1) måste vara en mapp i programmappen, utan enhetsbokstav.").arg(raw);
            return {};
        }
        // "\Macron\X" is the stored form of a folder below the program
        // folder; "/usr/lib" is a path of this system, outside it.
        if (raw.startsWith(u'/')) {
            *problem = QStringLiteral("MACROPATH (%1) måste vara en mapp i programmappen, ingen absolut sökväg.").arg(raw);
            return {};
        }
        rel = RkNativePath(raw);
    }
    QStringList parts;
    // Empty parts from doubled or leading separators are skipped and "." parts are dropped, so
    // "Macron/./X" becomes "Macron/X". A ".." part is refused, so the result cannot climb out of
    // the program folder. Parts are tested trimmed but kept as written.
    for (const QString &part : rel.split('/', Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        if (p.isEmpty() || p == QLatin1String("."))
            continue;
        if (p == QLatin1String("..")) {
            *problem = QStringLiteral("MACROPATH (%1) får inte peka ut ur programmappen.").arg(raw);
            return {};
        }
        parts << part;
    }
    // If every part was empty or ".", there is no folder to name, and the same message as for a
    // missing MACROPATH is given.
    if (parts.isEmpty()) {
        *problem = QStringLiteral("MACROPATH saknas i MACRO.INI (mappen som macrona skall sparas i).");
        return {};
    }
    return parts.join('/');
}

// Builds a settings key from an entry number and a suffix: entryKey(3, "_NAMN") gives "3_NAMN".
QString entryKey(int entry, const char *suffix) { return QString::number(entry) + QLatin1String(suffix); }

bool sameOrInside(const QString &path, const QString &folder)
{
    // The "/" appended to the folder keeps "/a/bc" from counting as inside "/a/b".
    return path == folder || path.startsWith(folder + u'/');
}

// Why the templates must not go to the folder `relative` below the program
// folder: it is, holds or lies in a folder the program itself uses (its
// plug-ins, its help pages, the folders of the programs it starts).
QString reservedFolderReason(const QString &relative)
{
    // Only the first component is checked against the program's own folders, ignoring case, so
    // "Help/x" is refused as well as "help".
    const QString first = relative.section(u'/', 0, 0).trimmed();
    for (const char *own : {"plugins", "help"})
        if (first.compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
            return QStringLiteral("MACROPATH (%1) pekar på programmets egen mapp %2.").arg(relative, first);
    // The target is compared against the configured folders in both directions: it may not lie in
    // one of them, and none of them may lie in it. A setting that is blank is skipped.
    const QString target = QDir::cleanPath(programFolder() + u'/' + relative);
    for (const QString &setting : {programSession().settings().values().kalmeroPath, programSession().settings().values().programInfoPath}) {
        const QString folder = setting.trimmed().isEmpty() ? QString() : QDir::cleanPath(settingFolder(setting));
        if (!folder.isEmpty() && (sameOrInside(target, folder) || sameOrInside(folder, target)))
            return QStringLiteral("MACROPATH (%1) pekar på mappen %2, där Lumrik32 startar program.").arg(relative, folder);
    }
    return {};
}

// A picture of a package: a file the macro window can show.
bool isPicture(const QString &name)
{
    // Built once, on the first call, from the image formats Qt can read, all lower-cased so that
    // the lookup ignores case.
    static const QSet<QByteArray> formats = [] {
        QSet<QByteArray> out;
        for (const QByteArray &f : QImageReader::supportedImageFormats())
            out.insert(f.toLower());
        return out;
    }();
    const qsizetype dot = name.lastIndexOf(u'.');
    // The dot must not be the first character, so a name such as ".png" is not taken as a picture.
    return dot > 0 && formats.contains(name.mid(dot + 1).toLower().toUtf8());
}

bool isTemplate(const QString &name) { return name.endsWith(QLatin1String(".NCM"), Qt::CaseInsensitive); }

// The names "MACRO.INI" lists in section "FILES": keys "1", "2", ... up to
// the first missing or empty one.
QStringList listedNames(const IniFile &ini)
{
    QStringList out;
    // Stops at the first missing or blank key: with keys "1", "2" and "4", only the first two
    // names are returned.
    for (int n = 1;; ++n) {
        const QString name = ini.value(QStringLiteral("FILES"), QString::number(n)).trimmed();
        if (name.isEmpty())
            return out;
        out << name;
    }
}

}

// Shared by readMacroPackage and MacroFileCopy through a shared_ptr. The folder it holds open is
// the one the copy later works in.
struct MacroTarget {
    OpenedFolder existing; // the deepest part of the target folder that exists
    QStringList missing;   // the folders still to be made below it, in order
    QString problem;       // why the target cannot be used ("" when it can)
};

namespace {

// The target folder `parts` below the program folder, walked through
// descriptors and never through a link: the deepest folder of it that exists
// is held, and the names of the folders still to be made. A part that is no
// folder ends the walk too: making the folder there fails when it is copied.
std::shared_ptr<MacroTarget> findTarget(const QStringList &parts)
{
    auto t = std::make_shared<MacroTarget>();
    // The walk starts at the program folder, opened under LinkRule::OwnFiles. If it cannot be
    // opened, that is the problem reported.
    t->existing = OpenedFolder(programFolder(), LinkRule::OwnFiles);
    if (!t->existing.isOpen()) {
        t->problem = t->existing.problem();
        return t;
    }
    QString shown = programFolder();
    // Each part is looked up in the folder held so far. With parts "Macron/X", where Macron exists
    // and X does not, the walk ends holding Macron with missing ["X"].
    for (qsizetype i = 0; i < parts.size(); ++i) {
        shown += u'/' + parts[i];
        struct stat st;
        if (!t->existing.lookup(parts[i], st)) {
            t->missing = parts.mid(i); // made when the files are copied
            return t;
        }
        // A link anywhere along the way ends the walk with a problem, even if it points to a
        // folder.
        if (S_ISLNK(st.st_mode)) {
            t->problem = QStringLiteral("MACROPATH (%1) går genom länken %2.").arg(parts.join(u'/'), RkShownName(shown));
            return t;
        }
        if (!S_ISDIR(st.st_mode)) {
            // A file in place of the last part cannot become the target, so it is a problem. A
            // file in place of an earlier part is left for stage(), whose makeFolder fails there.
            if (i == parts.size() - 1) {
                t->problem = QStringLiteral("%1 finns redan, men är ingen mapp.").arg(RkShownName(shown));
                return t;
            }
            t->missing = parts.mid(i); // the folder cannot be made there: the copy tells
            return t;
        }
        // Each folder is entered through the one that holds it, and the held descriptor then moves
        // down to it.
        OpenedFolder next = t->existing.openFolder(parts[i]);
        if (!next.isOpen()) {
            t->problem = next.problem();
            return t;
        }
        t->existing = std::move(next);
    }
    return t;
}

QStringList splitRelative(const QString &relative) { return relative.split(u'/', Qt::SkipEmptyParts); }


}

MacroPackage readMacroPackage(const QString &folderText)
{
    MacroPackage pkg;
    // A blank folder text returns the package unchanged.
    const QString typed = folderText.trimmed();
    if (typed.isEmpty())
        return pkg;
    // pkg.iniFile below is made by appending the file name directly to this folder.
    pkg.folder = RkNativePath(RkAddBackslash(typed));
    // The package folder is opened once: everything read and copied from it
    // comes through this descriptor.
    auto source = std::make_shared<OpenedFolder>(pkg.folder, LinkRule::SharedFolders);
    if (!source->isOpen()) {
        // Only EPERM marks the package as invalid with a reason. Any other failure to open leaves
        // the status unchanged, the same as a folder without MACRO.INI.
        if (source->error() == EPERM) {
            pkg.status = MacroPackage::Invalid;
            pkg.problem = source->problem();
        }
        return pkg;
    }
    // The description file is found without regard to case, and its real name is used from here
    // on.
    const QString iniName = source->findNoCase(QStringLiteral("MACRO.INI"));
    if (iniName.isEmpty())
        return pkg;
    pkg.iniFile = pkg.folder + iniName;

    // From here on, each early return leaves the package Invalid and sets pkg.problem, except
    // where relativeMacroPath has already set the problem itself.
    pkg.status = MacroPackage::Invalid;
    struct stat st;
    if (source->lookup(iniName, st) && S_ISLNK(st.st_mode)) {
        pkg.problem = QStringLiteral("Filen %1 är en länk, inte en fil i paketet.").arg(iniName);
        return pkg;
    }
    QByteArray bytes;
    const OpenedFile iniFile = source->openFile(iniName);
    // The read is capped at kMaxSettingsFileBytes. A file that cannot be opened or read within
    // that limit gets the same message.
    if (!iniFile.isOpen() || !iniFile.readAll(kMaxSettingsFileBytes, bytes)) {
        pkg.problem = QStringLiteral("MACRO.INI kan inte läsas.");
        return pkg;
    }
    IniFile ini;
    ini.loadFromBytes(bytes);
    const QString rawPath = ini.value(QStringLiteral("MACRO"), QStringLiteral("MACROPATH"));
    pkg.macroPath = ExpandExePath(rawPath);
    pkg.macroCnc = ExpandExePath(ini.value(QStringLiteral("MACRO"), QStringLiteral("MACROCNC")));
    // An empty name or a name of a single character is refused.
    if (pkg.macroCnc.trimmed().size() <= 1) {
        pkg.problem = QStringLiteral("MACROCNC saknas i MACRO.INI (namnet på macrot, minst två tecken).");
        return pkg;
    }
    pkg.relativePath = relativeMacroPath(rawPath.trimmed(), &pkg.problem);
    if (pkg.relativePath.isEmpty())
        return pkg;
    // reservedFolderReason returns an empty string when the folder may be used. Otherwise
    // relativePath is cleared, so a refused target never looks usable.
    pkg.problem = reservedFolderReason(pkg.relativePath);
    if (!pkg.problem.isEmpty()) {
        pkg.relativePath.clear();
        return pkg;
    }
    pkg.targetFolder = programFolder() + '/' + pkg.relativePath;
    // The target is walked now, and its held folder is what the copy uses later.
    const std::shared_ptr<MacroTarget> target = findTarget(splitRelative(pkg.relativePath));
    if (!target->problem.isEmpty()) {
        pkg.problem = target->problem;
        return pkg;
    }

    // The package's own files: its description, its templates and pictures,
    // and what the description names. Nothing else of the folder, and never
    // a hidden name.
    QStringList chosen{iniName};
    // From the folder listing, only templates and pictures are taken. MACRO.INI is already first
    // in the list.
    for (const QString &name : source->entryNames())
        if (name != iniName && (isTemplate(name) || isPicture(name)))
            chosen << name;
    // Names listed under FILES must be bare file names that do not start with a dot. Each one must
    // exist, matched without regard to case, and is added only once.
    for (const QString &listed : listedNames(ini)) {
        if (listed.startsWith(u'.') || listed.contains(u'/') || listed.contains(u'\\')) {
            pkg.problem = QStringLiteral("MACRO.INI nämner %1, som inte kan vara en fil i paketet (ett namn utan "
                                         "mappar, som inte börjar med punkt).")
                              .arg(listed);
            return pkg;
        }
        const QString found = source->findNoCase(listed);
        if (found.isEmpty()) {
            pkg.problem = QStringLiteral("MACRO.INI nämner filen %1, som inte finns i paketet.").arg(listed);
            return pkg;
        }
        if (!chosen.contains(found))
            chosen << found;
    }
    // Names are compared case-folded, so a package holding both "A.NCM" and "a.ncm" is refused;
    // both could land on the same file in the target.
    QSet<QString> seen;
    for (const QString &name : std::as_const(chosen)) {
        if (!source->lookup(name, st)) {
            pkg.problem = QStringLiteral("Filen %1 kan inte läsas.").arg(name);
            return pkg;
        }
        if (S_ISLNK(st.st_mode)) {
            pkg.problem = QStringLiteral("Filen %1 är en länk, inte en fil i paketet.").arg(name);
            return pkg;
        }
        // A folder is skipped without a problem, and it is neither counted nor copied.
        if (S_ISDIR(st.st_mode))
            continue; // a folder named like a picture is no picture
        const OpenedFile f = source->openFile(name);
        if (!f.isOpen()) {
            // ENXIO from openFile is reported as "not a regular file". Any other failure is
            // reported as unreadable.
            pkg.problem = f.error == ENXIO ? QStringLiteral("Filen %1 är ingen vanlig fil.").arg(name)
                                           : QStringLiteral("Filen %1 kan inte läsas.").arg(name);
            return pkg;
        }
        const QString folded = name.toCaseFolded();
        if (seen.contains(folded)) {
            pkg.problem = QStringLiteral("Paketet har flera filer som heter %1.").arg(name);
            return pkg;
        }
        seen.insert(folded);
        // This check runs only when the whole target folder already exists. A folder there with
        // the file's name, matched without regard to case, could not be replaced by the file.
        if (target->missing.isEmpty()) {
            const QString there = target->existing.findNoCase(name);
            struct stat tst;
            if (!there.isEmpty() && target->existing.lookup(there, tst) && S_ISDIR(tst.st_mode)) {
                pkg.problem = QStringLiteral("I %1 finns en mapp som heter %2.").arg(pkg.targetFolder, there);
                return pkg;
            }
        }
        // files and identities are kept in the same order. copyOne later finds a file's identity
        // by its index.
        pkg.files << name;
        pkg.identities << f.identity();
    }
    pkg.source = std::move(source);
    pkg.target = target;
    pkg.status = MacroPackage::Valid;
    return pkg;
}

std::array<QString, 10> registeredMacroNames()
{
    // If the settings file cannot be loaded, all ten names stay empty.
    std::array<QString, 10> names;
    IniFile ini;
    if (!ini.load(mainSettingsFile()))
        return names;
    for (int d = 0; d < 10; ++d)
        names[size_t(d)] = ini.value(QStringLiteral("MACRO"), entryKey(d, "_NAMN"));
    return names;
}

int freeMacroEntry(const std::array<QString, 10> &paths, const std::array<QString, 10> &names)
{
    // An entry is free when its folder is blank and its name has at most one character. The first
    // free index is returned, or -1 when all ten are in use.
    for (int d = 0; d < 10; ++d)
        if (paths[size_t(d)].trimmed().isEmpty() && names[size_t(d)].size() <= 1)
            return d;
    return -1;
}

bool writeMacroEntry(int entry, const QString &name, const QString &path)
{
    // Both keys of the entry are written in a single call. A false result means the entry was not
    // written.
    return RkWriteIniFile(mainSettingsFile(),
                          {{QStringLiteral("MACRO"), entryKey(entry, "_NAMN"), name},
                           {QStringLiteral("MACRO"), entryKey(entry, "_PATH"), path}},
                          QStringLiteral("Macrot har inte importerats."));
}

// ---------------------------------------------------------------------------
// Copying as one change

MacroFileCopy::MacroFileCopy(const MacroPackage &package)
    : source_(package.source), target_(package.target), shownTarget_(package.targetFolder), names_(package.files),
      identities_(package.identities)
{
}

// Takes the identities now, in the order of names, so that copyOne can detect a file replaced
// between now and the copy.
MacroFileCopy::MacroFileCopy(const QString &sourceFolder, const QString &targetFolder, const QStringList &names)
    : shownTarget_(QDir::cleanPath(RkNativePath(targetFolder))), names_(names)
{
    auto source = std::make_shared<OpenedFolder>(RkNativePath(sourceFolder), LinkRule::SharedFolders);
    for (const QString &name : names) {
        const OpenedFile f = source->openFile(name);
        identities_ << f.identity();
    }
    source_ = std::move(source);
    // The deepest folder of the target that exists, and what is missing below it.
    auto target = std::make_shared<MacroTarget>();
    QString existing = shownTarget_;
    // Walks up from the target until a folder that exists, collecting the missing names: "/a/b/c"
    // with only "/a" existing gives missing ["b", "c"]. The root is its own absolutePath, which
    // ends the loop.
    while (!QFileInfo(existing).isDir() && QFileInfo(existing).absolutePath() != existing) {
        target->missing.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).absolutePath();
    }
    target->existing = OpenedFolder(existing, LinkRule::OwnFiles);
    target_ = std::move(target);
}

MacroFileCopy::~MacroFileCopy()
{
    // A copy that goes out of scope after a failure or an early return is undone. finish() and
    // rollback() both set finished_, which prevents this.
    if (!finished_)
        rollback();
}

bool MacroFileCopy::targetStillInPlace() const
{
    // A target outside the program folder is checked only by stillAtPath. One inside it is walked
    // again and must give the same missing list and the same existing folder.
    if (!target_ || !target_->existing.isOpen())
        return false;
    const QString base = QDir::cleanPath(RkNativePath(programFolder()));
    const QString shown = QDir::cleanPath(shownTarget_);
    if (!shown.startsWith(base + u'/'))
        return target_->existing.stillAtPath();
    const std::shared_ptr<MacroTarget> now = findTarget(splitRelative(shown.mid(base.size() + 1)));
    return now->problem.isEmpty() && now->missing == target_->missing && now->existing.sameFolder(target_->existing);
}

QStringList MacroFileCopy::existingInTarget() const
{
    QStringList out;
    // If part of the target folder is still to be made, no file of the package can be there yet.
    if (!target_ || !target_->missing.isEmpty())
        return out;
    for (const QString &name : names_)
        if (!target_->existing.findNoCase(name).isEmpty())
            out << name;
    return out;
}

bool MacroFileCopy::renameInTarget(const QString &from, const QString &to)
{
    // mayRename and mayCopy are optional hooks. When set, returning false fails the step the same
    // way an error does.
    if (mayRename && !mayRename(from, to))
        return false;
    return dst_->rename(from, to) == 0;
}

bool MacroFileCopy::copyOne(const Item &item, int index)
{
    if (mayCopy && !mayCopy(item.name))
        return false;
    // The very file that was read, never a link or a pipe put in its place.
    const OpenedFile in = source_->openFile(item.name);
    // The file is reopened and compared with the identity recorded when the package was read. A
    // mismatch sets error_, which stage() then keeps instead of its own message.
    if (!in.isOpen() || !in.identity().sameFile(identities_.value(index))) {
        error_ = QStringLiteral("Filen %1 i paketet har bytts ut eller tagits bort sedan paketet lästes.").arg(item.name);
        return false;
    }
    // The copy never gets an executable mode, whatever the package's file had.
    Fd out(dst_->createFile(item.staged, 0666));
    if (out.fd < 0)
        return false;
    // Success needs both the copy and the close, so a write error that only shows at close still
    // fails the item.
    return RkCopyContents(in.fd.fd, out.fd) && out.close();
}

bool MacroFileCopy::stage()
{
    // Clears state left by an earlier stage, so stage() can be called again. Every failure path
    // below goes through rollback(), which clears staged_ again.
    error_.clear();
    items_.clear();
    createdFolders_.clear();
    staged_ = true;
    const QString folderError = QStringLiteral("Mappen %1 kunde inte skapas.").arg(shownTarget_);
    if (!source_ || !source_->isOpen() || !target_ || !target_->existing.isOpen()) {
        error_ = folderError;
        rollback();
        return false;
    }
    // The missing folders are made below the one that was found, never
    // through a link, and each is entered as it is made.
    auto folder = std::make_shared<const OpenedFolder>(target_->existing.duplicate());
    for (const QString &part : target_->missing) {
        if (folder->makeFolder(part) != 0) {
            error_ = folderError;
            rollback();
            return false;
        }
        createdFolders_ << Made{folder, part};
        auto next = std::make_shared<const OpenedFolder>(folder->openFolder(part));
        if (!next->isOpen()) {
            error_ = folderError;
            rollback();
            return false;
        }
        folder = std::move(next);
    }
    dst_ = folder;
    for (int i = 0; i < names_.size(); ++i) {
        Item it;
        it.name = names_[i];
        // Copies go first to a hidden temporary name, ".lumrik-import-0.tmp" for the first file. A
        // leftover of that name is removed before the copy.
        it.staged = QStringLiteral(".lumrik-import-%1.tmp").arg(i);
        dst_->removeFile(it.staged); // a piece left by an import cut short
        // An existing file with the same name ignoring case is recorded now, so that commit() sets
        // aside "prog.ncm" before placing "PROG.NCM".
        it.replaced = dst_->findNoCase(it.name);
        items_ << it;
        if (!copyOne(it, i)) {
            if (error_.isEmpty())
                error_ = QStringLiteral("Filen %1 kunde inte kopieras till %2.").arg(it.name, shownTarget_);
            rollback();
            return false;
        }
    }
    return true;
}

bool MacroFileCopy::commit()
{
    // Nothing is committed unless stage() succeeded and still holds the target folder.
    if (!staged_ || !dst_)
        return false;
    for (int i = 0; i < items_.size(); ++i) {
        Item &it = items_[i];
        if (!it.replaced.isEmpty()) {
            // The replaced file is renamed aside to ".lumrik-import-<i>.old" before the staged
            // copy takes its name. The setAside and placed flags record each step so rollback()
            // undoes exactly those steps.
            it.aside = QStringLiteral(".lumrik-import-%1.old").arg(i);
            dst_->removeFile(it.aside);
            if (!renameInTarget(it.replaced, it.aside)) {
                error_ = QStringLiteral("Filen %1 kunde inte ersättas.").arg(it.replaced);
                rollback();
                return false;
            }
            it.setAside = true;
        }
        if (!renameInTarget(it.staged, it.name)) {
            error_ = QStringLiteral("Filen %1 kunde inte sparas i %2.").arg(it.name, shownTarget_);
            rollback();
            return false;
        }
        it.placed = true;
    }
    committed_ = true;
    return true;
}

void MacroFileCopy::rollback()
{
    // Undoes items in reverse order: a placed file is removed, the file set aside gets its name
    // back, and the temporary copy is deleted. Folders made are then removed, deepest first. This
    // also undoes a committed copy, as when the settings entry cannot be written.
    for (int i = int(items_.size()) - 1; i >= 0 && dst_; --i) {
        Item &it = items_[i];
        if (it.placed)
            dst_->removeFile(it.name);
        if (it.setAside)
            dst_->rename(it.aside, it.replaced);
        dst_->removeFile(it.staged);
        it.placed = it.setAside = false;
    }
    items_.clear();
    for (qsizetype i = createdFolders_.size() - 1; i >= 0; --i)
        createdFolders_[i].parent->removeFolder(createdFolders_[i].name);
    createdFolders_.clear();
    dst_.reset();
    // finished_ is set so that the destructor does not roll back a second time.
    staged_ = committed_ = false;
    finished_ = true;
}

void MacroFileCopy::finish()
{
    // Ending the copy keeps the placed files and deletes only the old files that were set aside.
    for (const Item &it : std::as_const(items_))
        if (it.setAside && dst_)
            dst_->removeFile(it.aside);
    items_.clear();
    createdFolders_.clear();
    finished_ = true;
}

// ---------------------------------------------------------------------------
// The import

namespace {

bool copyPackage(const MacroPackage &pkg, MacroFileCopy &copy, QWidget *owner)
{
    // A question may have been open since the package was read: the folder
    // checked then is the only one the files go to.
    if (!copy.targetStillInPlace()) {
        RkMsgBox(QStringLiteral("Importen av macro misslyckades. Inget har ändrats.\n\nMappen %1 har flyttats, tagits "
                                "bort eller bytts ut sedan paketet lästes. Kontrollera mappen och importera igen.")
                     .arg(RkShownName(pkg.targetFolder)),
                 MbButtons::Ok, MbIcon::Critical, QStringLiteral("Fel"), 0, owner);
        return false;
    }
    bool ok;
    {
        WaitCursor wait;
        // commit runs only if stage succeeded, and both run under a wait cursor. A failing step
        // has already rolled itself back, so the message can say that nothing changed.
        ok = copy.stage() && copy.commit();
    }
    if (!ok)
        RkMsgBox(QStringLiteral("Importen av macro misslyckades. Inget har ändrats.\n\n") + copy.error(),
                 MbButtons::Ok, MbIcon::Critical, QStringLiteral("Fel"), 0, owner);
    return ok;
}

}

MacroImportResult RkImportMacroPackage(const QString &folderText, const MacroMenuAccess &menu, QWidget *owner,
                                       const std::function<void(const QString &, const QString &)> &shown)
{
    return RkGuard("RkImportMacroPackage()", [&]() -> MacroImportResult {
        MacroImportResult res;
        const MacroPackage pkg = readMacroPackage(folderText);
        // A package without MACRO.INI gets its own message and no other result.
        if (pkg.status == MacroPackage::NoIniFile) {
            RkMsgBox(RkText(390, QStringLiteral("Installations fil saknas! [MACRO.INI]")), MbButtons::Ok,
                     MbIcon::Critical, {}, 0, owner);
            return res;
        }
        res.macroPath = pkg.macroPath;
        res.macroCnc = pkg.macroCnc;
        // The caller is shown MACROPATH and MACROCNC even for an invalid package, before the
        // message about it.
        if (shown)
            shown(pkg.macroPath, pkg.macroCnc);
        if (pkg.status == MacroPackage::Invalid) {
            res.outcome = MacroImportResult::Invalid;
            RkMsgBox(QStringLiteral("Ogiltigt macro\n\n") + pkg.problem, MbButtons::Ok, MbIcon::None, {}, 0, owner);
            return res;
        }

        // A package of the same name is an upgrade of the installed one.
        for (int i = 0; i < 10; ++i) {
            // A menu entry whose caption equals MACROCNC makes this an upgrade of that entry. The
            // files are copied, but no settings entry is written. Without a caption accessor there
            // is never an upgrade.
            if (!menu.caption || menu.caption(i) != pkg.macroCnc)
                continue;
            res.entry = i;
            const int answer = RkMsgBox(pkg.macroCnc + RkText(391, QStringLiteral(" finns redan, uppgradera??")),
                                        MbButtons::YesNo, MbIcon::Exclamation,
                                        RkText(392, QStringLiteral("Namn upptaget")), 0, owner);
            if (answer != MbYes) {
                res.outcome = MacroImportResult::Declined;
                return res;
            }
            MacroFileCopy copy(pkg);
            if (!copyPackage(pkg, copy, owner)) {
                res.outcome = MacroImportResult::Failed;
                return res;
            }
            copy.finish();
            res.count = copy.count();
            res.outcome = MacroImportResult::Upgraded;
            RkMsgBox(QStringLiteral("Uppgradering genomförd. ") + QString::number(res.count)
                         + RkText(1007, QStringLiteral(" filer")),
                     MbButtons::Ok, MbIcon::Information, RkText(1008, QStringLiteral("Klar")), 0, owner);
            return res;
        }

        // All ten entries in use: nothing changes, and nothing is said.
        const int d = freeMacroEntry(programSession().macroFolders().values(), registeredMacroNames());
        if (d < 0) {
            res.outcome = MacroImportResult::NoFreeEntry;
            return res;
        }
        res.entry = d;

        MacroFileCopy copy(pkg);
        const QStringList existing = copy.existingInTarget();
        if (!existing.isEmpty()) {
            // The question names at most ten of the existing files and adds ", ..." when there are
            // more.
            const int answer = RkMsgBox(
                QStringLiteral("Mappen %1 finns redan och har filer med samma namn som i paketet:\n%2\n\n"
                               "Vill du skriva över dem?")
                    .arg(pkg.targetFolder, existing.mid(0, 10).join(QStringLiteral(", "))
                                              + (existing.size() > 10 ? QStringLiteral(", ...") : QString())),
                MbButtons::YesNo, MbIcon::Exclamation, QStringLiteral("Mappen finns redan"), 1, owner);
            if (answer != MbYes) {
                res.outcome = MacroImportResult::Declined;
                return res;
            }
        }
        if (!copyPackage(pkg, copy, owner)) {
            res.outcome = MacroImportResult::Failed;
            return res;
        }
        // Stored in the form every installation reads: "\" between folders.
        if (!writeMacroEntry(d, pkg.macroCnc, QString(pkg.relativePath).replace(u'/', u'\\'))) {
            copy.rollback();
            res.outcome = MacroImportResult::Failed; // told by the writer
            return res;
        }
        copy.finish();
        res.count = copy.count();

        // The menu and the folder list take the values as stored.
        const QString caption = GetIniSetting(QStringLiteral("MACRO"), entryKey(d, "_NAMN"), QStringLiteral("FEL"));
        if (menu.showEntry)
            menu.showEntry(d, caption);
        const QString folder = GetIniSetting(QStringLiteral("MACRO"), entryKey(d, "_PATH"));
        // The session's folder list takes the stored path at the new entry's index.
        programSession().macroFolders().change([&](MacroFolderValues &f) { f[size_t(d)] = folder; });
        res.outcome = MacroImportResult::Imported;
        RkMsgBox(RkText(393, QStringLiteral("Import av macro genomförd. ")) + QString::number(res.count)
                     + RkText(1007, QStringLiteral(" filer.")),
                 MbButtons::Ok, MbIcon::Information, RkText(1008, QStringLiteral("Klar")), 0, owner);
        return res;
    });
}

}
