#pragma once
#include <QString>
#include <QStringList>

namespace lumrik::resources {

// Names of the files shipped with the program (relative, as under ":/lumrik/").
QStringList shippedFiles();

// Copies the shipped file `name` to `relative` (a name, or folders and a
// name) in the program folder `dataFolder` unless something has that name
// already (a dangling link too). Everything is made through the program
// folder's descriptor (openedfolder.h): the folders on the way and the file
// are never made through a link, the file exclusively. Returns true when the
// name is taken afterwards.
bool installShippedFile(const QString &name, const QString &dataFolder, const QString &relative);

}
