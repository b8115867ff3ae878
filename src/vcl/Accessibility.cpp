#include "Accessibility.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QWidget>

namespace vcl {

namespace {

// The connection that the toolkit's accessibility bridge opens to the accessibility bus once a
// screen reader is running (or accessibility is forced on); not connected otherwise.
QDBusConnection AccessibilityBus()
{
    return QDBusConnection(QStringLiteral("a11y"));
}

void SwallowUpdate(QAccessibleEvent *) {}

} // namespace

void SetAccessibleStatus(QWidget *control, const QString &text)
{
    if (control->accessibleDescription() == text)
        return;
    QDBusConnection bus = AccessibilityBus();
    if (!QAccessible::isActive() || !bus.isConnected()) {
        control->setAccessibleDescription(text);
        return;
    }
    // The toolkit's notice would make the screen reader fail on it; it is left out, and the
    // notice sent in the form the bus defines: the property's name, two unused numbers, the
    // new value, and no further properties.
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(SwallowUpdate);
    control->setAccessibleDescription(text);
    QAccessible::installUpdateHandler(previous);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    if (!accessible)
        return;
    const QString path = QStringLiteral("/org/a11y/atspi/accessible/")
        + QString::number(QAccessible::uniqueId(accessible));
    QDBusMessage notice = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"),
        QStringLiteral("PropertyChange"));
    notice << QStringLiteral("accessible-description") << 0 << 0 << QVariant::fromValue(QDBusVariant(text))
           << QVariantMap();
    bus.send(notice);
}

} // namespace vcl
