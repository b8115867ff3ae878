#pragma once
#include <QString>

namespace vcl {

// Hands an address to the desktop, which opens it with the user's default program.
// Returns whether the desktop accepted it.
bool ShellOpen(const QString &address);

} // namespace vcl
