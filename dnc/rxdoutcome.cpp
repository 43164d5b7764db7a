/*
 * Decides what becomes of a finished reception and stores it. rxdWhole and rxdUnfinishedReason
 * read the same end kind and shape: the first decides whether the data may be stored, and the
 * second explains to the user why it may not. rxdTargetFile and rxdStoreAsReceived find the file
 * to write and write it.
 */
#include "dnc/rxdoutcome.h"

#include "core/atomicfile.h"
#include "core/paths.h"

#include <QLocale>

namespace lumrik {

bool rxdWhole(RxdEnd end, bool binary, const RxdShape &shape)
{
    // Port faults, line errors and EIA errors are never whole, whatever bytes arrived.
    if (end != RxdEnd::Silence && end != RxdEnd::User)
        return false;
    // In binary the shape is not looked at: every byte sequence counts once the end was silence or
    // the user.
    return binary || shape.complete();
}

QString rxdUnfinishedReason(RxdEnd end, const RxdShape &shape, int recDelayMs)
{
    QString how;
    // The silence time is shown in seconds in the Swedish locale, for example 2500 ms gives "2,5
    // sekunder". The singular form is used only for exactly 1000 ms.
    if (end == RxdEnd::Silence)
        how = QStringLiteral("Ingenting mer kom på %1 %2")
                  .arg(QLocale(QLocale::Swedish).toString(recDelayMs / 1000.0, 'g', 6),
                       recDelayMs == 1000 ? QStringLiteral("sekund") : QStringLiteral("sekunder"));
    else
        how = QStringLiteral("Mottagningen avslutades för hand");
    // Any tail other than AtBlockEnd gets the mid-block message. A tail at a block end means the
    // closing "%" is what is missing. `how` is lower-cased because it is set into the middle of a
    // sentence.
    if (shape.tail() != RxdTail::AtBlockEnd)
        return QStringLiteral("Överföringen stannade mitt i ett block: %1, och det sista blocket slutar varken "
                              "med blockslut eller \"%\".")
            .arg(how.toLower());
    return QStringLiteral("Programmet började med \"%\", men det avslutande \"%\" kom aldrig: %1 efter ett "
                          "helt block, och resten av programmet kan saknas.")
        .arg(how.toLower());
}

QString rxdTargetFile(const QString &folder, const QString &name)
{
    // No separator is inserted, so `folder` must already end with one.
    return findFileNoCase(RkNativePath(folder + name));
}

void rxdStoreAsReceived(const QString &target, QByteArrayView bytes)
{
    // No case lookup happens here: the target is expected to come from rxdTargetFile.
    writeFileAtomic(RkNativePath(target), bytes);
}

}
