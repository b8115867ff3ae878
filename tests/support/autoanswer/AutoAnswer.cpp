// A Qt generic plugin that drives the real executable in tests, which have no display and no
// user. Loaded with QT_PLUGIN_PATH=<dir> QT_QPA_GENERIC_PLUGINS=kestruneautoanswer, it
//  - writes a line to $KESTRUNE_TEST_LOG for every top-level window shown ("show <name>") and
//    every message box ("box <title>|<icon>|<text>"), then presses the message box's OK;
//  - once the main window is shown, runs the steps of $KESTRUNE_TEST_SCRIPT one per tick,
//    separated by ';'. The steps:
//    trigger:<action>  click:<form>/<button>  text:<form>/<edit>/<text>  select:<line> (of
//    ListBox1)  key:<form>/<control>/<Qt key number>[/<Qt modifiers number>] (once the form is
//    the active window)  rmtree:<path>
//    close:<form>  quit  list (writes "line <text>" for every line of ListBox1)
//    pid (writes "pid <the process's id>")
//    libraries (writes "library <path>" for each one loaded)
//    files (writes "file <n> <what it is open on>" for descriptors 0 to 2, "closed" if none)
//    environment (writes "environment <name>=<value>" for each variable the process now has)
//    bus (writes "bus connected" or "bus none": whether the session bus connection is up)
//    size:<form> (writes "size <platform> <width>x<height>" of the form's client area)
//    state:<form>/<maximized|fullscreen|normal> (asks the window system for that state, as its
//    frame's buttons or keys would, and waits up to 10 s for the window's size to change, or
//    for normal for its size from before; writes "unchanged <form>" if it does not change)
//    boxes:<maximized|fullscreen> (each message box is first put in that state: its size is
//    written, "box size <width>x<height>", once it has changed, before the box is answered)
//    place:<form>/<control> (writes "place <control> <x>,<y> <width>x<height>" of the control
//    within its form, and "window <width>x<height>")
//    frame:<form> (on X, once the window manager has settled it: "frame <form> <x>,<y>
//    <width>x<height>", where the X server has the window and its frame, and "screen <x>,<y>
//    <width>x<height>" of the screen's free area); with KESTRUNE_TEST_FRAMES set, each
//    message box's frame is written so too, as "frame box ...", before it is answered
//    reach:<form> (once the form is active and on screen: "scrolls <form> yes|no", whether
//    its layout is in a scroll area; "framed <x>,<y> <w>x<h> in <x>,<y> <w>x<h>", its frame
//    and the screen's free area as the toolkit knows them; then it gives the focus to each
//    control the Tab key reaches, in its order, writing "reach <control> <w>x<h> of <w>x<h>":
//    how much of it is in view, of its size)
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGenericPlugin>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

#include <link.h>
#include <unistd.h>

extern char **environ;

namespace {

class Driver : public QObject {
public:
    Driver()
    {
        log_.setFileName(qEnvironmentVariable("KESTRUNE_TEST_LOG"));
        if (!log_.fileName().isEmpty())
            log_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        const QString script = qEnvironmentVariable("KESTRUNE_TEST_SCRIPT");
        steps_ = script.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // Created while the application object is being built: watch its windows from now on.
        QCoreApplication::instance()->installEventFilter(this);
        connect(&timer_, &QTimer::timeout, this, &Driver::Tick);
        timer_.start(10);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()
            && !qobject_cast<QMessageBox *>(watched)) {
            Write(QStringLiteral("show ") + watched->objectName());
            if (watched->objectName() == QLatin1String("TForm1"))
                mainShown_ = true;
        }
        return false;
    }

private:
    // Holds the steps (and the answer to a box) until until() holds, or 10 s have passed.
    void Await(std::function<bool()> until, const QString &late)
    {
        until_ = std::move(until);
        late_ = late;
        waited_.start();
    }
    bool Waiting()
    {
        if (!until_)
            return false;
        const bool done = until_(); // once a tick: a condition may write what it has seen
        if (!done && !waited_.hasExpired(10000))
            return true;
        if (!done)
            Write(late_);
        until_ = nullptr;
        return false;
    }

    // Where the X server has a window, frame included: its place on the root window and the
    // frame's extents the window manager set. Empty where it is not known.
    static QRect Framed(QWidget *window)
    {
        auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !window->windowHandle())
            return {};
        xcb_connection_t *connection = x11->connection();
        const auto id = xcb_window_t(window->winId());
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_translate_coordinates_reply_t *at = xcb_translate_coordinates_reply(connection,
            xcb_translate_coordinates(connection, id, screen->root, 0, 0), nullptr);
        const QByteArray name("_NET_FRAME_EXTENTS");
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(connection,
            xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
        xcb_get_property_reply_t *extents = atom
            ? xcb_get_property_reply(connection,
                xcb_get_property(connection, 0, id, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr)
            : nullptr;
        QRect framed;
        if (at && extents && xcb_get_property_value_length(extents) == 16) {
            const auto *e = static_cast<const uint32_t *>(xcb_get_property_value(extents));
            framed = QRect(at->dst_x - int(e[0]), at->dst_y - int(e[2]), window->width() + int(e[0] + e[1]),
                window->height() + int(e[2] + e[3]));
        }
        free(at);
        free(atom);
        free(extents);
        return framed;
    }

    // Writes a window's frame once it has stayed where it is for a tenth of a second.
    void AwaitFrame(QWidget *window, const QString &name)
    {
        auto last = std::make_shared<QRect>();
        auto since = std::make_shared<QElapsedTimer>();
        Await(
            [this, window = QPointer<QWidget>(window), name, last, since] {
                const QRect now = window ? Framed(window) : QRect();
                if (now.isEmpty() || now != *last) {
                    *last = now;
                    since->start();
                    return false;
                }
                if (!since->hasExpired(100))
                    return false;
                const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
                Write(QStringLiteral("frame %1 %2,%3 %4x%5")
                          .arg(name)
                          .arg(now.x())
                          .arg(now.y())
                          .arg(now.width())
                          .arg(now.height()));
                Write(QStringLiteral("screen %1,%2 %3x%4")
                          .arg(free.x())
                          .arg(free.y())
                          .arg(free.width())
                          .arg(free.height()));
                return true;
            },
            QStringLiteral("unsettled ") + name);
    }

    // Asks for a window state as the user would, once the window is on screen (so that the
    // window system's news of its first state cannot undo the request), and waits for the
    // window's size to change.
    // Back in the normal state, a window is waited for until it has its size from before the
    // state it leaves: the compositor may pass through other sizes on the way.
    void AwaitState(QWidget *window, Qt::WindowStates state, const QString &name)
    {
        auto before = std::make_shared<std::optional<QSize>>(); // the size when asked
        Await(
            [this, window = QPointer<QWidget>(window), state, before] {
                if (!window || !window->windowHandle())
                    return false;
                if (!*before) {
                    if (!window->windowHandle()->isExposed())
                        return false;
                    *before = window->size();
                    if (state != Qt::WindowNoState && !normalSizes_.contains(window))
                        normalSizes_.insert(window, window->size());
                    window->setWindowState(state);
                    return false;
                }
                if (state == Qt::WindowNoState && normalSizes_.contains(window))
                    return window->size() == normalSizes_.value(window);
                return window->size() != **before;
            },
            QStringLiteral("unchanged ") + name);
    }

    static Qt::WindowStates StateNamed(const QString &name)
    {
        return name == QLatin1String("maximized") ? Qt::WindowMaximized
            : name == QLatin1String("fullscreen") ? Qt::WindowFullScreen
                                                  : Qt::WindowNoState;
    }

    void Tick()
    {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            if (!box->isVisible())
                return;
            if (frames_ && framed_ != box) {
                framed_ = box;
                AwaitFrame(box, QStringLiteral("box"));
                return;
            }
            if (boxState_ != Qt::WindowNoState && stated_ != box) {
                stated_ = box;
                AwaitState(box, boxState_, QStringLiteral("box"));
                return;
            }
            if (Waiting())
                return;
            if (stated_ == box)
                Write(QStringLiteral("box size %1x%2").arg(box->width()).arg(box->height()));
            // A box shown under the busy cursor is marked, so that every expected line fails.
            Write(QStringLiteral("box %1|%2|%3%4")
                      .arg(box->windowTitle())
                      .arg(int(box->icon()))
                      .arg(box->text(), QGuiApplication::overrideCursor() ? QStringLiteral(" (busy)") : QString()));
            box->button(QMessageBox::Ok)->click();
            return;
        }
        if (Waiting())
            return;
        if (mainShown_ && next_ < steps_.size()) {
            const QString step = steps_.at(next_++);
            // A step may open a modal window; later steps then run inside its loop.
            QTimer::singleShot(0, this, [this, step] { Run(step); });
        }
    }

    QWidget *Form(const QString &name)
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->objectName() == name)
                return window;
        return nullptr;
    }

    void Run(const QString &step)
    {
        Write(QStringLiteral("step ") + step);
        const QString verb = step.section(QLatin1Char(':'), 0, 0);
        const QString arg = step.section(QLatin1Char(':'), 1);
        const QStringList parts = arg.split(QLatin1Char('/'));
        QWidget *form = Form(parts.value(0));
        if (verb == QLatin1String("trigger")) {
            for (QWidget *window : QApplication::topLevelWidgets())
                if (auto *action = window->findChild<QAction *>(arg)) {
                    action->trigger();
                    return;
                }
        } else if (verb == QLatin1String("click") && form) {
            if (auto *button = form->findChild<QAbstractButton *>(parts.value(1)))
                button->click();
        } else if (verb == QLatin1String("text") && form) {
            if (auto *edit = form->findChild<QLineEdit *>(parts.value(1)))
                edit->setText(parts.mid(2).join(QLatin1Char('/')));
        } else if (verb == QLatin1String("select")) {
            if (QWidget *main = Form(QStringLiteral("TForm1")))
                if (auto *list = main->findChild<QListView *>(QStringLiteral("ListBox1"))) {
                    list->setFocus();
                    list->setCurrentIndex(list->model()->index(arg.toInt(), 0));
                    QMetaObject::invokeMethod(list, "Click");
                }
        } else if (verb == QLatin1String("libraries")) {
            dl_iterate_phdr(
                [](dl_phdr_info *info, size_t, void *driver) {
                    static_cast<Driver *>(driver)->Write(
                        QStringLiteral("library ") + QString::fromLocal8Bit(info->dlpi_name));
                    return 0;
                },
                this);
        } else if (verb == QLatin1String("files")) {
            for (int fd = 0; fd <= 2; ++fd) {
                const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
                Write(QStringLiteral("file %1 %2").arg(fd).arg(target.isEmpty() ? QStringLiteral("closed") : target));
            }
        } else if (verb == QLatin1String("environment")) {
            for (char **variable = environ; *variable; ++variable)
                Write(QStringLiteral("environment ") + QString::fromLocal8Bit(*variable));
        } else if (verb == QLatin1String("bus")) {
            Write(QDBusConnection::sessionBus().isConnected() ? QStringLiteral("bus connected")
                                                              : QStringLiteral("bus none"));
        } else if (verb == QLatin1String("size") && form) {
            const QWidget *client = qobject_cast<QMainWindow *>(form)
                ? static_cast<QMainWindow *>(form)->centralWidget()
                : form;
            Write(QStringLiteral("size %1 %2x%3")
                      .arg(QGuiApplication::platformName())
                      .arg(client->width())
                      .arg(client->height()));
        } else if (verb == QLatin1String("state") && form) {
            AwaitState(form, StateNamed(parts.value(1)), parts.value(0));
        } else if (verb == QLatin1String("frame") && form) {
            AwaitFrame(form, parts.value(0));
        } else if (verb == QLatin1String("boxes")) {
            boxState_ = StateNamed(arg);
        } else if (verb == QLatin1String("place") && form) {
            if (auto *control = form->findChild<QWidget *>(parts.value(1))) {
                const QRect at(control->mapTo(form, QPoint(0, 0)), control->size());
                Write(QStringLiteral("place %1 %2,%3 %4x%5")
                          .arg(parts.value(1))
                          .arg(at.x())
                          .arg(at.y())
                          .arg(at.width())
                          .arg(at.height()));
                Write(QStringLiteral("window %1x%2").arg(form->width()).arg(form->height()));
            }
        } else if (verb == QLatin1String("pid")) {
            Write(QStringLiteral("pid %1").arg(QCoreApplication::applicationPid()));
        } else if (verb == QLatin1String("list")) {
            if (QWidget *main = Form(QStringLiteral("TForm1")))
                if (auto *list = main->findChild<QListView *>(QStringLiteral("ListBox1")))
                    for (int row = 0; row < list->model()->rowCount(); ++row)
                        Write(QStringLiteral("line ") + list->model()->index(row, 0).data().toString());
        } else if (verb == QLatin1String("reach") && form) {
            Await(
                [this, form = QPointer<QWidget>(form)] {
                    if (!form || !form->isActiveWindow())
                        return false;
                    Reach(form);
                    return true;
                },
                QStringLiteral("inactive ") + parts.value(0));
        } else if (verb == QLatin1String("key") && form) {
            // Once the form is the active window, as a key a user types reaches only that one
            // (and a window's shortcuts work only then).
            Await(
                [form = QPointer<QWidget>(form), parts] {
                    if (!form || !form->isActiveWindow())
                        return false;
                    if (auto *control = form->findChild<QWidget *>(parts.value(1))) {
                        // Sent, not spontaneous: the toolkit offers it to the shortcuts first.
                        QKeyEvent press(QEvent::KeyPress, parts.value(2).toInt(),
                            Qt::KeyboardModifiers(parts.value(3).toInt()));
                        QCoreApplication::sendEvent(control, &press);
                    }
                    return true;
                },
                QStringLiteral("inactive ") + parts.value(0));
        } else if (verb == QLatin1String("rmtree")) {
            QDir(arg).removeRecursively();
        } else if (verb == QLatin1String("close") && form) {
            form->close();
        } else if (verb == QLatin1String("quit")) {
            QCoreApplication::quit();
        }
    }

    // What of a control is in view: its rectangle cut by each widget it lies in, up to its window.
    static QRect InView(const QWidget *control)
    {
        QRect shown = control->rect();
        for (const QWidget *widget = control; !widget->isWindow(); widget = widget->parentWidget())
            shown = shown.translated(widget->pos()) & widget->parentWidget()->rect();
        return shown;
    }

    void Reach(QWidget *form)
    {
        Write(QStringLiteral("scrolls %1 %2")
                  .arg(form->objectName(),
                      form->findChild<QScrollArea *>() ? QStringLiteral("yes") : QStringLiteral("no")));
        const QRect framed = form->frameGeometry(), free = QGuiApplication::primaryScreen()->availableGeometry();
        Write(QStringLiteral("framed %1,%2 %3x%4 in %5,%6 %7x%8")
                  .arg(framed.x())
                  .arg(framed.y())
                  .arg(framed.width())
                  .arg(framed.height())
                  .arg(free.x())
                  .arg(free.y())
                  .arg(free.width())
                  .arg(free.height()));
        QList<QWidget *> order;
        for (QWidget *widget = form->nextInFocusChain(); widget != form; widget = widget->nextInFocusChain())
            if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(form) && widget->isEnabled()
                && !order.contains(widget))
                order.append(widget);
        for (QWidget *control : std::as_const(order)) {
            control->setFocus(Qt::TabFocusReason);
            const QRect shown = InView(control);
            Write(QStringLiteral("reach %1 %2x%3 of %4x%5")
                      .arg(control->objectName())
                      .arg(shown.width())
                      .arg(shown.height())
                      .arg(control->width())
                      .arg(control->height()));
        }
    }

public:
    void Write(const QString &line)
    {
        if (log_.isOpen())
            log_.write((line + QLatin1Char('\n')).toUtf8());
    }

private:
    QFile log_;
    QHash<QWidget *, QSize> normalSizes_; // each window's size before a state the steps asked for
    QStringList steps_;
    qsizetype next_ = 0;
    QTimer timer_;
    bool mainShown_ = false;
    std::function<bool()> until_;
    QString late_;
    QElapsedTimer waited_;
    Qt::WindowStates boxState_ = Qt::WindowNoState;
    QPointer<QMessageBox> stated_; // the box last put in boxState_
    bool frames_ = qEnvironmentVariableIsSet("KESTRUNE_TEST_FRAMES");
    QPointer<QMessageBox> framed_; // the box whose frame was last written
};

} // namespace

class AutoAnswerPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "autoanswer.json")

public:
    QObject *create(const QString &, const QString &) override { return new Driver; }
};

#include "AutoAnswer.moc"
