#include "vcl/Forms.h"

#include "vcl/Accessibility.h"
#include "vcl/FileSystem.h"
#include "vcl/Graphics.h"
#include "vcl/SessionBus.h"
#include "vcl/StdCtrls.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDBusConnection>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMap>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl {

TApplication *Application = nullptr;

namespace {

void RaiseLayoutError(const QString &message)
{
    qWarning("Layout error: %s", qPrintable(message));
    throw Exception(message);
}

// Fonts. The layouts name Windows faces and pixel heights (FontHeight); a widget gets the
// metric-compatible stand-in and its height once, while its form's layout is built: the face
// filter gives it the final font the moment uic gives it one, before any text is laid out in
// a font it is never shown in, and InitLayout gives it to any widget the filter did not
// reach. After that, fonts are the program's and the toolkit's to change (a zoomed viewer).
// Fonts made elsewhere that ask for a Windows face get the stand-in by substitution.
// Liberation Sans runs about 3% wider than the face it replaces: narrowed to 97% it fits every
// text the layouts were measured with.
struct StandIn {
    QLatin1String face, standIn;
    int stretch;
};
const StandIn StandIns[] = {
    {QLatin1String("MS Sans Serif"), QLatin1String("Liberation Sans"), 97},
    {QLatin1String("Courier New"), QLatin1String("Liberation Mono"), QFont::AnyStretch},
};

// The font a widget is to be drawn with, when it differs from the one it has: the stand-in
// for a Windows face (asking the font database for a face it lacks costs a search for
// fallbacks), at the height its layout names.
std::optional<QFont> FinalFont(const QWidget *widget)
{
    QFont font = widget->font();
    bool changed = false;
    const QString family = font.family();
    for (const StandIn &standIn : StandIns) {
        if (family == standIn.face) {
            font.setFamilies({standIn.standIn});
            font.setStretch(standIn.stretch);
            changed = true;
        }
    }
    const int height = widget->property("FontHeight").toInt();
    if (height > 0 && font.pixelSize() != height) {
        font.setPixelSize(height);
        changed = true;
    }
    return changed ? std::optional<QFont>(font) : std::nullopt;
}

// While a form's layout is being built, gives each of its widgets its final font.
class FaceFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FontChange || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        const auto *form = qobject_cast<const TForm *>(widget->window());
        if (!form || !form->BuildingLayout())
            return false;
        const std::optional<QFont> font = FinalFont(widget);
        if (!font)
            return false;
        widget->setFont(*font); // sends the change again, with the final font
        return true;
    }
};

// A label is as wide as its text at least, so a longer text or a wider face never clips it.
void GrowToText(QLabel *label)
{
    const int needed = label->fontMetrics().horizontalAdvance(label->text());
    if (needed > label->width())
        label->resize(needed, label->height());
}

bool OnWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// A window whose size is not held to its layout's (on Wayland, see TForm::InitLayout) goes
// back to it when the window system (a spontaneous event) tells it that it is no longer
// maximised or full screen. Only then: a resize may come before the news of the state that
// gave it, and a state the program asks for is told at once, before the compositor has
// taken it; going back while the compositor holds the window maximised ends the program.
void BackToLayoutSize(QWidget *window, QEvent *event, QSize size)
{
    constexpr Qt::WindowStates Held = Qt::WindowMaximized | Qt::WindowFullScreen;
    if (event->type() != QEvent::WindowStateChange || !event->spontaneous() || !size.isValid())
        return;
    if (!(static_cast<QWindowStateChangeEvent *>(event)->oldState() & Held) || (window->windowState() & Held))
        return;
    QTimer::singleShot(0, window, [window, size] {
        if (!(window->windowState() & Held))
            window->resize(size);
    });
}

// Where a window's frame goes to be centred on area: a window larger than the area would be
// centred off it, its title bar and menu out of reach, so its top-left corner stays on the
// screen's free area.
QPoint CentredFrame(QSize client, QMargins frame, const QRect &area, const QRect &free)
{
    QRect framed(QPoint(), client.grownBy(frame));
    framed.moveCenter(area.center());
    return QPoint(std::max(framed.left(), free.left()), std::max(framed.top(), free.top()));
}

// Centres a window as a whole, frame included, once the window manager has framed it. Where
// the frame is not known when the window is first shown (an X window manager frames it as it
// maps it), the window is centred without it, and moved again when it first comes on screen,
// by when the manager has told its frame. framed, where given, hears of that frame first, so
// that the window can take its final size before it is centred.
class FrameCentring : public QObject {
public:
    FrameCentring(QWidget *window, QRect area, QRect free, std::function<void(QMargins)> framed = {})
        : QObject(window), window_(window), area_(area), free_(free), framed_(std::move(framed))
    {
        const QMargins known = window->windowHandle()->frameMargins();
        window->move(CentredFrame(window->size(), known, area, free));
        if (known.isNull())
            window->windowHandle()->installEventFilter(this);
        else
            deleteLater();
    }

    bool eventFilter(QObject *, QEvent *) override
    {
        if (!window_->windowHandle()->isExposed())
            return false;
        // On a busy machine the window can come on screen before the toolkit has heard of the
        // frame, which brings no event of its own: the frame is looked for at every event of
        // the window (its activation, a repaint, a move) until it is known, with no bound in
        // time. Without a window manager it never comes, and the window stays where it is.
        const QMargins frame = window_->windowHandle()->frameMargins();
        if (frame.isNull())
            return false;
        window_->windowHandle()->removeEventFilter(this);
        if (framed_)
            framed_(frame);
        // The widget takes a move for its frame's place by the frame it knows of, which may not
        // have caught up with the one just told: the move is made for the window's own place.
        const QPoint client = CentredFrame(window_->size(), frame, area_, free_) + QPoint(frame.left(), frame.top());
        window_->move(client - (window_->geometry().topLeft() - window_->pos()));
        deleteLater();
        return false;
    }

private:
    QWidget *window_;
    QRect area_, free_;
    std::function<void(QMargins)> framed_;
};

// The toolkit's message box fixes its size when it is shown and whenever its layout asks; on
// Wayland it takes the size a maximise gives it, as the forms do.
class TMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        // As the program's windows are: centred on the screen, frame and all. A box is shown
        // once (ShowBox).
        if (QScreen *screen = QGuiApplication::primaryScreen())
            new FrameCentring(this, screen->availableGeometry(), screen->availableGeometry());
    }
    bool event(QEvent *event) override
    {
        const bool done = QMessageBox::event(event);
        if ((event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) && OnWayland()
            && minimumSize() == maximumSize()) {
            layoutSize_ = minimumSize();
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        return done;
    }
    void changeEvent(QEvent *event) override
    {
        QMessageBox::changeEvent(event);
        BackToLayoutSize(this, event, layoutSize_);
    }

private:
    QSize layoutSize_;
};

void ShowBox(QMessageBox::Icon icon, const QString &text)
{
    TMessageBox box(icon, Application ? Application->Title() : QString(), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

// ---- TForm ----

namespace {

// A dialog of the program (a tool window in its layout) is a dialog to a screen reader, modal
// while it is shown modally; a main window stays a plain window.
class TFormAccessible : public QAccessibleWidget {
public:
    explicit TFormAccessible(TForm *form)
        : QAccessibleWidget(form,
            form->property("BorderStyle").toString() == QLatin1String("bsToolWindow") ? QAccessible::Dialog
                                                                                      : QAccessible::Window)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.modal = widget()->windowModality() != Qt::NonModal;
        return state;
    }
    // A dialog's description is what all its texts say, in reading order, the labels of its
    // controls too: a screen reader reads it when the dialog opens, however it was opened,
    // where it would skip the texts of fewer than three words and a control's label.
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Description || role() != QAccessible::Dialog)
            return QAccessibleWidget::text(t);
        QList<QLabel *> labels;
        for (QLabel *label : widget()->findChildren<QLabel *>())
            if (label->buddy() && label->isVisible() && !label->text().isEmpty())
                labels.append(label);
        std::sort(labels.begin(), labels.end(), [](const QLabel *a, const QLabel *b) {
            return std::make_pair(a->y(), a->x()) < std::make_pair(b->y(), b->x());
        });
        QStringList texts;
        for (const QLabel *label : std::as_const(labels))
            texts.append(label->text());
        return texts.join(QLatin1Char(' '));
    }
};

} // namespace

TForm::TForm(QWidget *parent) : QMainWindow(parent)
{
    InstallAccessible<TForm, TFormAccessible>();
}

void TForm::InitLayout()
{
    const int clientWidth = property("ClientWidth").toInt();
    const int clientHeight = property("ClientHeight").toInt();
    if (clientWidth > 0 && clientHeight > 0 && centralWidget()) {
        client_ = centralWidget();
        client_->setFixedSize(clientWidth, clientHeight);
        // A Wayland compositor that maximises a window (from its frame's button, a key, or
        // full screen) insists on the size it gives, larger or smaller, and ends a program
        // whose window keeps another. There the window's size is free: it takes the size it
        // is given, the layout at its place (the rest the window's background, or the layout
        // cut where the size is smaller), and comes back to the layout's size after
        // (changeEvent). Elsewhere the size is fixed.
        const bool wayland = OnWayland();
        layout()->setSizeConstraint(wayland ? QLayout::SetNoConstraint : QLayout::SetFixedSize);
        layout()->activate();
        if (wayland) {
            freeSize_ = sizeHint();
            resize(freeSize_);
        }
    }

    const QVariant color = property("Color");
    if (color.isValid()) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor(color.toString()));
        setPalette(palette);
        setAutoFillBackground(true);
    }

    if (property("BorderStyle").toString() == QLatin1String("bsToolWindow")) {
        setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    }
    const QVariant alpha = property("AlphaBlendValue");
    if (alpha.isValid())
        setWindowOpacity(alpha.toInt() / 255.0);

    QList<QWidget *> widgets = findChildren<QWidget *>();
    widgets.prepend(this);
    for (QWidget *widget : std::as_const(widgets)) {
        if (widget->isWindow() && widget != this)
            continue; // menus keep the desktop's font
        // For a layout that names a height without a font of its own, which the filter never sees.
        if (const std::optional<QFont> font = FinalFont(widget))
            widget->setFont(*font);
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            // A dialog's text that labels no control is its own: its description says it.
            if (!label->buddy() && property("BorderStyle").toString() == QLatin1String("bsToolWindow"))
                label->setBuddy(this);
            const QVariant autoSize = label->property("AutoSize");
            if (!autoSize.isValid() || autoSize.toBool())
                GrowToText(label);
        }
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            const QString glyph = button->property("Glyph").toString();
            if (!glyph.isEmpty())
                button->setIcon(SvgIcon(glyph));
            if (button->property("Default").toBool())
                defaultButton_ = button;
            if (button->property("Cancel").toBool())
                cancelButton_ = button;
        }
    }
    buildingLayout_ = false;
    NameControlsByTheirLabels();

    const QString onCreate = property("OnCreate").toString();
    if (!onCreate.isEmpty()) {
        onCreate_ = metaObject()->indexOfSlot(qPrintable(onCreate + QLatin1String("()")));
        if (onCreate_ < 0)
            RaiseLayoutError(QStringLiteral("%1: OnCreate names no handler %2").arg(objectName(), onCreate));
    }
    for (QObject *child : findChildren<QObject *>())
        BindEvents(child);

    // F10 opens the menu bar's first menu, as on most desktops; Alt keeps working.
    if (auto *bar = qobject_cast<QMenuBar *>(menuWidget())) {
        auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), this, this, [this, bar] {
            const QList<QAction *> menus = bar->actions();
            for (QAction *menu : menus)
                if (menu->isVisible() && menu->isEnabled() && !menu->isSeparator()) {
                    // The menu bar takes the keyboard as after Alt, so that the keys move from
                    // menu to menu with the focus, which a screen reader follows, and Esc gives
                    // the focus back: the toolkit offers that only to a tap of Alt.
                    // (The state a key event carries is the one before it: an Alt press as
                    // the window system sends it carries none, its release carries Alt.)
                    QKeyEvent alt(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
                    QCoreApplication::sendEvent(this, &alt);
                    QKeyEvent released(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
                    QCoreApplication::sendEvent(this, &released);
                    bar->setActiveAction(menu);
                    return;
                }
        });
        Q_UNUSED(f10)
    }
}

void TForm::BindEvents(QObject *source)
{
    for (const char *event : {"OnClick", "OnChange", "OnCreate"}) {
        const QString handler = source->property(event).toString();
        if (!handler.isEmpty())
            Connect(source, event, handler);
    }
}

void TForm::Connect(QObject *source, const char *event, const QString &handler)
{
    const int index = metaObject()->indexOfSlot(qPrintable(handler + QLatin1String("()")));
    if (index < 0)
        RaiseLayoutError(
            QStringLiteral("%1.%2 names no handler %3").arg(source->objectName(), QLatin1String(event), handler));

    const auto call = [this, index] { InvokeGuarded(index); };
    const QByteArray name(event);
    bool bound = false;
    if (name == "OnClick") {
        if (auto *button = qobject_cast<QAbstractButton *>(source))
            bound = connect(button, &QAbstractButton::clicked, this, call);
        else if (auto *action = qobject_cast<QAction *>(source))
            bound = connect(action, &QAction::triggered, this, call);
        else if (auto *list = qobject_cast<TListBox *>(source))
            bound = connect(list, &TListBox::Click, this, call);
        else if (auto *image = qobject_cast<TImage *>(source))
            bound = connect(image, &TImage::Click, this, call);
    } else if (name == "OnChange") {
        if (auto *combo = qobject_cast<QComboBox *>(source))
            bound = connect(combo, qOverload<int>(&QComboBox::activated), this, call);
    }
    if (!bound)
        RaiseLayoutError(QStringLiteral("%1 has no event %2").arg(source->objectName(), QLatin1String(event)));
}

void TForm::InvokeGuarded(int methodIndex)
{
    // Called through the form's own meta-call, so an exception only unwinds the program's code.
    Guarded([&] {
        void *args[] = {nullptr};
        qt_metacall(QMetaObject::InvokeMetaMethod, methodIndex, args);
    });
}

void TForm::DoCreate()
{
    if (onCreate_ >= 0)
        InvokeGuarded(onCreate_);
}

void TForm::ShowModal()
{
    if (isVisible())
        throw Exception(QStringLiteral("Cannot make a visible window modal"));
    setWindowModality(Qt::ApplicationModal);
    if (TForm *owner = Application ? Application->MainForm() : nullptr; owner && owner != this) {
        winId();
        windowHandle()->setTransientParent(owner->windowHandle());
    }
    QEventLoop loop;
    connect(this, &TForm::Hidden, &loop, &QEventLoop::quit);
    show();
    raise();
    activateWindow();
    loop.exec(QEventLoop::DialogExec);
    setWindowModality(Qt::NonModal);
}

void TForm::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // A focused button of any kind (a push button, a tool button, a check box) takes
        // Enter itself, as a click; otherwise the default button does. So a control added to
        // a row of its own never starts the window's default action.
        auto *focused = qobject_cast<QAbstractButton *>(focusWidget());
        QAbstractButton *target = focused ? focused : defaultButton_.data();
        if (target && target->isVisible() && target->isEnabled()) {
            target->click();
            return;
        }
    }
    if (plain && key == Qt::Key_Escape && cancelButton_ && cancelButton_->isVisible() && cancelButton_->isEnabled()) {
        cancelButton_->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TForm::closeEvent(QCloseEvent *event)
{
    if (Application && Application->MainForm() == this) {
        event->accept();
        Application->Terminate();
        return;
    }
    event->ignore();
    hide();
}

void TForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (placed_)
        return;
    placed_ = true;
    FitOnScreen(windowHandle()->frameMargins());
    PlaceOnScreen();
    const QString active = property("ActiveControl").toString();
    if (auto *control = active.isEmpty() ? nullptr : findChild<QWidget *>(active))
        control->setFocus(Qt::ActiveWindowFocusReason);
}

void TForm::NameControlsByTheirLabels()
{
    // The toolkit names a control by one label; one labelled by a sentence over two lines is
    // named by the whole sentence, in reading order, unless its layout names it.
    QMap<QWidget *, QList<QLabel *>> labels;
    for (QLabel *label : findChildren<QLabel *>())
        if (label->buddy() && label->buddy() != this && !label->text().isEmpty())
            labels[label->buddy()].append(label);
    for (auto it = labels.begin(); it != labels.end(); ++it) {
        if (it.value().size() < 2 || !it.key()->accessibleName().isEmpty())
            continue;
        std::sort(it.value().begin(), it.value().end(), [](const QLabel *a, const QLabel *b) {
            return std::make_pair(a->y(), a->x()) < std::make_pair(b->y(), b->x());
        });
        QStringList texts;
        for (const QLabel *label : std::as_const(it.value()))
            texts.append(label->text());
        it.key()->setAccessibleName(texts.join(QLatin1Char(' ')));
    }
}

void TForm::PlaceOnScreen()
{
    const QString position = property("Position").toString();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || position.isEmpty())
        return;
    // Centred on what the desktop's panels leave free: of the whole desktop for a form centred on
    // it, of its screen otherwise. A window under a panel would be partly hidden.
    const QRect area = position == QLatin1String("poDesktopCenter") ? screen->availableVirtualGeometry()
                                                                    : screen->availableGeometry();
    new FrameCentring(this, area, screen->availableGeometry(), [this](QMargins frame) { FitOnScreen(frame); });
    connect(screen, &QScreen::availableGeometryChanged, this, [this] { FitOnScreen(windowHandle()->frameMargins()); });
}

// A window that does not fit, frame and all, what the screen's panels leave free takes that
// area, and its layout scrolls in it (the bars only where needed): every control stays in
// reach, in the same focus order. A window that fits keeps its layout's fixed size, with
// nothing between it and its widgets. Told again when the frame is known, or the area changes.
void TForm::FitOnScreen(QMargins frame)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!client_ || !screen)
        return;
    const QSize room = screen->availableGeometry().size().shrunkBy(frame);
    const int menu = menuWidget() && !menuWidget()->isHidden() ? menuWidget()->sizeHint().height() : 0;
    const QSize content = client_->size();
    const int height = room.height() - menu; // what is left for the layout
    const bool fits = content.width() <= room.width() && content.height() <= height;
    if (fits && !scroller_)
        return;
    const QPointer<QWidget> focused = focusWidget();
    if (fits) {
        QScrollArea *scroller = scroller_;
        scroller_ = nullptr;
        takeCentralWidget();
        scroller->takeWidget();
        setCentralWidget(client_);
        client_->show(); // a widget given a new parent is hidden
        scroller->deleteLater();
    } else if (!scroller_) {
        scroller_ = new QScrollArea;
        scroller_->setFrameShape(QFrame::NoFrame);
        scroller_->setFocusPolicy(Qt::NoFocus); // no stop of its own in the Tab order
        takeCentralWidget();
        scroller_->setWidget(client_);
        setCentralWidget(scroller_);
        scroller_->show();
        // A control that takes the focus (by Tab, a mnemonic, the find row's key) is scrolled
        // into view; the viewer by its caret.
        connect(qApp, &QApplication::focusChanged, scroller_, [this](QWidget *, QWidget *now) {
            if (now && scroller_->isAncestorOf(now))
                scroller_->ensureWidgetVisible(now);
        });
    }
    if (scroller_) {
        // Each bar takes room from the other side: a second pass sees the first's bar.
        const int bar = scroller_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller_);
        bool across = false, down = false;
        for (int pass = 0; pass < 2; ++pass) {
            across = content.width() + (down ? bar : 0) > room.width();
            down = content.height() + (across ? bar : 0) > height;
        }
        scroller_->setFixedSize(std::min(content.width() + (down ? bar : 0), room.width()),
            std::min(content.height() + (across ? bar : 0), height));
    }
    layout()->activate();
    if (OnWayland()) {
        freeSize_ = sizeHint();
        resize(freeSize_);
    }
    if (focused)
        focused->setFocus();
}

void TForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Only on Wayland can a form take another size than its layout's (see InitLayout).
    BackToLayoutSize(this, event, freeSize_);
}

void TForm::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    if (!event->spontaneous())
        emit Hidden();
}

// ---- the toolkit's start-up ----

namespace {

// Sets variables for a while and then puts them back as they were.
class TemporaryEnvironment {
public:
    void Set(const char *name, const QByteArray &value)
    {
        saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qputenv(name, value);
    }
    ~TemporaryEnvironment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char *name;
        bool wasSet;
        QByteArray value;
    };
    std::vector<Saved> saved_;
};

// Qt looks in the runtime folder only for a sandbox's marker file, and makes the folder to do
// so (XDG_RUNTIME_DIR, else $TMPDIR/runtime-<user>, at the root when TMPDIR names nothing);
// for as long as the toolkit starts, both name places in /proc, where no folder can be made.
const char NoRuntimeDir[] = "/proc/self/no-runtime-dir";
const char NoTemporaryDir[] = "/proc/self/fdinfo";
QtMessageHandler PreviousHandler = nullptr;

// What the toolkit had to find a window system with.
QByteArray WindowSystemNamed()
{
    QByteArray named;
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        named += (named.isEmpty() ? "" : ", ") + QByteArray(name)
            + (qEnvironmentVariableIsSet(name) ? "=" + qgetenv(name) : QByteArray(" unset"));
    return named;
}

void DropRuntimeDirComplaint(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        // No window system could be had (no display, one that does not answer, a platform that
        // is not there): the toolkit would abort, leaving a core file in the working folder,
        // the catalogue's. One line says what was missing, and the program ends with status 1,
        // as when its catalogue is missing.
        std::fprintf(stderr, "Kestrune Solutions cannot start: no window system to show its window on (%s).\n",
            WindowSystemNamed().constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (message.startsWith(QLatin1String("QStandardPaths:")) && message.contains(QLatin1String("/proc/")))
        return;
    if (PreviousHandler)
        PreviousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// A program started with standard input, output or error closed would hand that number to
// the next file it opens: a warning would then go into that file, or into the display's
// connection, which it breaks. Each closed one is opened on /dev/null instead.
void OpenStandardFiles()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened > fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

} // namespace

std::unique_ptr<QApplication> StartToolkit(int &argc, char **argv)
{
    OpenStandardFiles();
    // Everything set here is put back once the toolkit is up, so the processes the program
    // starts (the web page's opener) get the environment the user started it with.
    TemporaryEnvironment starting;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const bool busNamed = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    if (!busNamed) {
        // Where the D-Bus library would look before it launched a bus of its own; a path where
        // nothing can be, when no bus runs.
        const QByteArray bus = FindSessionBus(runtime);
        starting.Set("DBUS_SESSION_BUS_ADDRESS",
            bus.isEmpty() ? QByteArray("unix:path=/proc/self/no-session-bus") : bus);
    }
    // A Wayland display named relative to the runtime folder is named by its whole path.
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    if (!wayland.isEmpty() && !wayland.startsWith('/') && IsFolder(runtime))
        starting.Set("WAYLAND_DISPLAY", runtime + '/' + wayland);
    starting.Set("XDG_RUNTIME_DIR", NoRuntimeDir);
    starting.Set("TMPDIR", NoTemporaryDir);
    PreviousHandler = qInstallMessageHandler(DropRuntimeDirComplaint);
    auto toolkit = std::make_unique<QApplication>(argc, argv);
    // The session bus is connected to once, now, while its address is set: the accessibility
    // bridge and the desktop's menus use this connection later.
    if (!busNamed)
        QDBusConnection::sessionBus();
    qInstallMessageHandler(PreviousHandler);
    return toolkit;
}

// ---- TApplication ----

TApplication::TApplication() = default;

TApplication::~TApplication()
{
    for (auto it = forms_.rbegin(); it != forms_.rend(); ++it)
        delete it->data();
}

namespace {

void KeepAPaintThread()
{
    // The toolkit fills a large area in pieces on the threads of the global pool, and waits for
    // all of them. A thread the memory left cannot start never runs its piece, and the paint
    // waits for ever: the pool keeps one thread from the start, for good, and gives every
    // piece to it.
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(1);
    pool->start([] {});
}

} // namespace

void TApplication::Initialize()
{
    static QPointer<FaceFilter> filter;
    if (!filter) {
        filter = new FaceFilter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
    for (const StandIn &standIn : StandIns)
        QFont::insertSubstitution(standIn.face, standIn.standIn);
    QApplication::setStyle(NewApplicationStyle());
    QApplication::setWindowIcon(SvgIcon(QStringLiteral(":/logo.svg")));
    QApplication::setQuitOnLastWindowClosed(false);
    KeepAPaintThread();
    // The toolkit's own texts (the context menus of the text boxes and fields, the buttons of
    // its boxes) in Russian, as the program's are, where the system has the translation.
    static QPointer<QTranslator> toolkit;
    if (!toolkit) {
        toolkit = new QTranslator(QCoreApplication::instance());
        if (toolkit->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(toolkit);
    }
}

void TApplication::Run()
{
    if (mainForm_)
        mainForm_->show();
    QApplication::exec();
}

void TApplication::Minimize()
{
    for (const QPointer<TForm> &form : forms_)
        if (form && form->isVisible())
            form->showMinimized();
}

void TApplication::Terminate()
{
    QCoreApplication::quit();
}

void TApplication::Halt(int status)
{
    std::exit(status);
}

void TApplication::ShowException(const Exception &error)
{
    ShowBox(QMessageBox::Critical, ErrorBoxText(error.Message()));
}

TBusyCursor::TBusyCursor()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

TBusyCursor::~TBusyCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

void ShowMessage(const QString &text)
{
    ShowBox(QMessageBox::NoIcon, text);
}

} // namespace vcl
