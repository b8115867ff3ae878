/*
 * Installs a handler for accessibility updates and switches the platform's accessibility on for
 * the lifetime of an object.
 */
#include "Listening.h"

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

namespace {
QPlatformAccessibility *Platform()
{
    QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration();
    return integration ? integration->accessibility() : nullptr;
}
} // namespace

ScreenReaderListening::ScreenReaderListening(QAccessible::UpdateHandler handler)
    : previous_(QAccessible::installUpdateHandler(handler))
{
    if (QPlatformAccessibility *platform = Platform())
        platform->setActive(true);
}

// Undoes the constructor's steps in reverse. Nested objects must end in the opposite order of
// their creation, or a handler already replaced is installed again.
ScreenReaderListening::~ScreenReaderListening()
{
    if (QPlatformAccessibility *platform = Platform())
        platform->setActive(false);
    QAccessible::installUpdateHandler(previous_);
}
