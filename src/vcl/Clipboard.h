#pragma once
// Text pasted from another program without waiting on it. Under X the toolkit asks the owner
// of the clipboard (or of the primary selection) and waits up to 5 s for each of its three
// questions, the window frozen meanwhile: a hung program that copied last freezes every paste
// for 15 s. Here the text is asked for once, the window keeps answering while it comes, and
// what has not come within PasteWait is given up quietly.
#include <QPointer>
#include <QString>

#include <functional>

class QObject;

namespace vcl {

constexpr int PasteWait = 1000; // ms

// Whether pastes go this way: on X, where another program owns the selection. Elsewhere, and
// for a selection of this program's own, the toolkit answers at once.
bool PastesWithoutWaiting(bool primary);

// Asks for the clipboard's text (or the primary selection's), and calls done with it once it
// has come, from the event loop; never when it does not come in time or cannot be had. A new
// request replaces one still waiting. done is not called once receiver is gone.
void PasteLater(bool primary, QObject *receiver, std::function<void(const QString &)> done);

} // namespace vcl
