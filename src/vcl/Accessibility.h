#pragma once
// What a screen reader is told beyond what the toolkit tells it by itself.
#include <QAccessible>
#include <QString>

class QWidget;

namespace vcl {

// Makes text the control's accessible description and has a screen reader say it now when the
// control has the focus: a count or a "not found" beside a field, read while the user types.
// On the Linux accessibility bus the toolkit's own notice of a new description carries the
// control instead of the text, which a screen reader cannot say; there the notice is sent with
// the text.
void SetAccessibleStatus(QWidget *control, const QString &text);

// Has a screen reader say text now, without moving the focus or showing anything: the result
// of a command whose effect is elsewhere (a search's count, a zoom step). The control that has
// the focus carries it as its description for the notice only. The same text again is said
// again.
void Announce(const QString &text);

// Has the toolkit make an Accessible (constructed from a Widget *) for every widget of class
// Widget, the first time this is called: the one way the layer gives a control an accessible
// interface of its own.
template <class Widget, class Accessible> void InstallAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString &key, QObject *object) -> QAccessibleInterface * {
            if (key == QLatin1String(Widget::staticMetaObject.className()))
                if (auto *widget = qobject_cast<Widget *>(object))
                    return new Accessible(widget);
            return nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed)
}

} // namespace vcl
