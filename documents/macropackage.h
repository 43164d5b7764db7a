#pragma once
// Macro packages: a folder of macro templates (".NCM") with a description file
// "MACRO.INI" (section "MACRO": "MACROPATH", the folder below the program
// folder that the templates go to, and "MACROCNC", the package's name, shown
// as the Macro menu caption). Importing copies the package's files into the
// program folder and registers the package in section "MACRO" of the main
// settings file ("<d>_NAMN", "<d>_PATH", d = 0..9).
//
// A package's files are its "MACRO.INI", its templates, its pictures (the
// files the macro window can show) and the files its "MACRO.INI" names in
// section "FILES" (keys "1", "2", ... up to the first missing one). Nothing
// else of the package folder is copied, and never a name beginning with ".".
//
// An import changes nothing unless all of it succeeds: the package is checked
// whole before anything is copied, the files are copied under temporary names
// and only then renamed into place, and a failure on the way puts back every
// file and folder as it was. The folders and files that were checked are the
// ones used (core/openedfolder.h): the package folder and the target folder
// are opened once, while the package is read, and a question on the way (the
// upgrade, a folder that exists) cannot be used to swap either of them for
// another folder or a link.
#include "core/fileidentity.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class QWidget;

namespace lumrik {

class OpenedFolder;

// The folder the templates go to, as it was found: the deepest part of it
// that exists, opened, and the folders still to be made below it.
struct MacroTarget;

struct MacroPackage {
    enum Status {
        Valid,
        NoIniFile,   // "MACRO.INI" is missing
        Invalid,     // the description or the files are not usable; `problem` says why
    };
    Status status = NoIniFile;
    QString problem;         // one Swedish sentence for the user
    QString folder;          // the package folder, ending in "/"
    QString iniFile;         // full path of its "MACRO.INI"
    QString macroPath;       // "MACROPATH" as read, tokens expanded
    QString macroCnc;        // "MACROCNC" as read, tokens expanded
    QString relativePath;    // "MACROPATH" below the program folder, "/" separated, no leading "/"
    QString targetFolder;    // the program folder followed by relativePath
    QStringList files;       // the names of the package's files to copy
    // What was read: the package folder, each file as it was then (in the
    // order of `files`), and the target folder.
    std::shared_ptr<const OpenedFolder> source;
    QList<FileIdentity> identities;
    std::shared_ptr<const MacroTarget> target;
};

// Reads and checks a package. `folderText` is the folder as the user typed it
// (blanks around it ignored, with or without a trailing separator). A package
// is valid when "MACROCNC" has at least two characters, "MACROPATH" names a
// folder inside the program folder (not the program folder itself, no "..",
// no drive or absolute path outside it) that is none of the program's own
// folders (its plug-ins, its help pages, the folders of the programs it
// starts) and is reached through no link, every file of the package is a
// plain file (no link) that can be read, and no file name stands for a
// folder in the target. The copies never get an executable mode.
MacroPackage readMacroPackage(const QString &folderText);

// The first free macro entry (0..9): one whose folder is empty (blanks
// ignored) and whose name in the settings file is not a registered name (more
// than one character). -1 when all ten are in use.
int freeMacroEntry(const std::array<QString, 10> &paths, const std::array<QString, 10> &names);
// The registered names of section "MACRO" of the main settings file.
std::array<QString, 10> registeredMacroNames();

// Writes the registration of entry d (both keys in one write). False, with
// nothing changed, when the settings file cannot be written.
bool writeMacroEntry(int entry, const QString &name, const QString &path);

// Copies the files of a package into its target folder as one change. Every
// step goes through the folders that were opened when the package was read.
class MacroFileCopy {
public:
    explicit MacroFileCopy(const MacroPackage &package);
    // A set of files of one folder into another (both opened now).
    MacroFileCopy(const QString &sourceFolder, const QString &targetFolder, const QStringList &names);
    ~MacroFileCopy();                    // rolls back what is not finished

    // Whether the target folder is still where it was when the package was
    // read (a question may have been open since): false when a folder on the
    // way was moved away, or a link or another folder took its place.
    bool targetStillInPlace() const;
    // The names whose file exists in the target already (matched without
    // regard to case).
    QStringList existingInTarget() const;

    // Creates the missing target folders and copies every file under a
    // temporary name. False, with nothing left behind, on failure.
    bool stage();
    // Renames the staged files into place; replaced files are kept aside until
    // finish(). False, with everything put back, on failure.
    bool commit();
    // Puts back every file and folder as they were before stage().
    void rollback();
    // Forgets the replaced files: the change stays.
    void finish();

    int count() const { return int(names_.size()); }
    QString error() const { return error_; }

    // For tests: asked before each file is copied and each rename in the
    // target folder (names in it); false makes that step fail.
    std::function<bool(const QString &name)> mayCopy;
    std::function<bool(const QString &from, const QString &to)> mayRename;

private:
    struct Item {
        QString name;        // the package's file name
        QString staged;      // temporary copy in the target folder
        QString replaced;    // existing file in the target, "" when none
        QString aside;       // where the replaced file is kept until finish()
        bool placed = false;
        bool setAside = false;
    };
    struct Made {
        std::shared_ptr<const OpenedFolder> parent;
        QString name;
    };
    bool copyOne(const Item &item, int index);
    bool renameInTarget(const QString &from, const QString &to);

    std::shared_ptr<const OpenedFolder> source_;
    std::shared_ptr<const MacroTarget> target_;
    std::shared_ptr<const OpenedFolder> dst_; // the target folder once it exists
    QString shownTarget_;
    QStringList names_;
    QList<FileIdentity> identities_;
    QList<Item> items_;
    QList<Made> createdFolders_; // in the order made
    QString error_;
    bool staged_ = false, committed_ = false, finished_ = false;
};

// What the import needs of the main window's Macro menu (`mnuSubMacro`).
struct MacroMenuAccess {
    std::function<QString(int)> caption;                 // caption of entry 0..9
    std::function<void(int, const QString &)> showEntry; // set the caption, make it visible
};

struct MacroImportResult {
    enum Outcome { NoIniFile, Invalid, Declined, NoFreeEntry, Failed, Upgraded, Imported };
    Outcome outcome = NoIniFile;
    int entry = -1;          // the entry registered or upgraded
    int count = 0;           // files copied
    QString macroPath, macroCnc;
};

// The whole import as the "Importera" button runs it, with its questions and
// messages. `shown` is called with "MACROPATH" and "MACROCNC" once they are
// read (the dialog shows them).
MacroImportResult RkImportMacroPackage(const QString &folderText, const MacroMenuAccess &menu,
                                       QWidget *owner = nullptr,
                                       const std::function<void(const QString &, const QString &)> &shown = {});

}
