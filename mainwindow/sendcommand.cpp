#include "mainwindow/sendcommand.h"

#include "core/errors.h"
#include "core/globals.h"
#include "core/language.h"
#include "core/lineends.h"
#include "core/msgbox.h"
#include "core/session.h"
#include "core/sessionstate.h"
#include "core/unfinishedsave.h"
#include "dnc/frmtxd2cnc.h"
#include "documents/editor.h"
#include "documents/frmdocument.h"
#include "documents/saving.h"

namespace lumrik {

void sendActiveDocument(Session &session, frmDocument *doc)
{
    RkGuard("sendActiveDocument()", [&] {
        if (!doc || !doc->txtText)
            return;
        if (doc->bHexView) {
            // The window shows a dump of the program, not the program.
            RkMsgBox(QStringLiteral("Dokumentet visas som hexkod och kan inte sändas.\r\n\r\n"
                                    "Öppna programmet igen och sänd det därifrån."),
                     MbButtons::Ok, MbIcon::Information, QStringLiteral("Sänd"), 0, doc);
            return;
        }
        // The window's text may be a save's mix of new and old: asked first.
        if (!checkUnfinishedSavesOfText(doc->caption(), ProgramUse::Send, doc))
            return;
        ProgramDocument *program = doc->program();
        const bool wasDirty = program->isModified();
        const QString word = gbNotSwedish ? RkGetLanguage(726).toUpper() : QStringLiteral("SÄND");
        frmTxd2Cnc *w = txd2CncWindow(session);
        const QString caption = word + QStringLiteral(" [ ") + doc->windowTitle() + QStringLiteral(" ]");

        // The program as a save would write it now (byte-order mark and the
        // line ends of the settings included); the send makes of it what the
        // machine's character code asks for. The document's line-end form
        // and its changed flag stay as they are.
        const int lineEnds = session.settings().values().saveAsUnixType == kLineEndLf ? kLineEndLf : kLineEndCrLf;
        w->showModal(caption, {TxdSource{textForSave(*program, lineEnds), program->encoding()}});
        if (program->isModified() != wasDirty)
            program->setModified(wasDirty);
    });
}

}
