#pragma once
// What becomes of what a reception brought: the one rule for every way a
// reception ends. What came is stored under its name only when the reception
// ended as a program ends (the machine fell silent, or the user ended it) and
// what came is whole; otherwise an existing program of that name is kept, the
// user is told, and what came is opened untitled. The receive window decides
// with it, and the main window's receive command stores by it.
#include "dnc/receive.h"

#include <QByteArrayView>
#include <QString>

namespace lumrik {

// How a reception ended.
enum class RxdEnd {
    Silence,    // the machine fell silent for its silence time
    User,       // "&Avsluta", Esc or the close box
    PortFault,  // the port failed under it
    LineError,  // "Avbryt" in the line-error box
    EiaError,   // a code that is no EIA code came
};

// True when what came may be stored under its name: the reception ended by
// silence or by the user, and what came is whole. In "BINÄR" every byte from
// the start character on is the program, whatever its first and last bytes;
// in ISO and EIA the program must stop at an end of block or "%", and one
// that began with "%" at its closing "%" (RxdShape::complete()).
bool rxdWhole(RxdEnd end, bool binary, const RxdShape &shape);

// Why a reception that ended by silence or by the user is not whole, for the
// user (Swedish). `recDelayMs` is the machine's silence time.
QString rxdUnfinishedReason(RxdEnd end, const RxdShape &shape, int recDelayMs);

// The file a reception under `name` (the name with its extension) writes in
// `folder`: an existing file whose name differs only in letter case is that
// program, and is the one written; otherwise folder & name.
QString rxdTargetFile(const QString &folder, const QString &name);

// A binary reception stored under its name: the bytes exactly as they came,
// written whole or not at all. Throws RkError when the file cannot be written.
void rxdStoreAsReceived(const QString &target, QByteArrayView bytes);

}
