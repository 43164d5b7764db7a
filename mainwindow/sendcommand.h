#pragma once
// The main window's send command (NC > Send, F5, and the toolbar key
// "Txd2Cnc"): hands the active document to the send window.

namespace lumrik {

class frmDocument;
class Session;

// Hands the active document's program, as a save would write it, to the send
// window titled "SÄND [ <caption> ]" and shows it (the window makes
// "Txd.Tmp" of it by the machine's character code). The document itself is
// left as it was: its changed flag and its line-end form stay. Does nothing
// without a document; a hex view is not sent.
void sendActiveDocument(Session &session, frmDocument *doc);

}
