#pragma once
// Application object, forms and message windows of the platform layer.
#include "vcl/SysUtils.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <new>
#include <vector>

class QAbstractButton;
class QScrollArea;
class QApplication;

namespace vcl {

// A top-level window built from its layout. After the derived class has built the layout it
// calls InitLayout(), which reads the layer's settings from the layout's dynamic properties:
//   on the form:    OnCreate, ClientWidth, ClientHeight, Color, BorderStyle ("bsToolWindow"),
//                   AlphaBlendValue (0..255), Position ("poScreenCenter" or "poDesktopCenter"),
//                   ActiveControl (name of the control that has the focus first)
//   on any widget:  FontHeight (pixels)
//   on buttons:     Default (Enter presses it), Cancel (Esc presses it), Glyph (an SVG
//                   resource, the button's picture)
//   on labels:      AutoSize (default true: the label widens to fit its text)
//   events:         OnClick on buttons, actions, TListBox and TImage; OnChange on QComboBox
// An event naming no slot of the form, or set on a control without that event, is an error.
class TForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm(QWidget *parent = nullptr);

    // Shows the form modally and returns when it is hidden again.
    void ShowModal();
    // Runs the layout's creation event.
    void DoCreate();
    // From construction until InitLayout has given every widget its final font.
    bool BuildingLayout() const { return buildingLayout_; }

signals:
    void Hidden();

protected:
    void InitLayout();

    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void BindEvents(QObject *source);
    void Connect(QObject *source, const char *event, const QString &handler);
    void InvokeGuarded(int methodIndex);
    void NameControlsByTheirLabels();
    void PlaceOnScreen();
    void FitOnScreen(QMargins frame);

    int onCreate_ = -1; // the creation event's slot
    QPointer<QAbstractButton> defaultButton_;
    QPointer<QAbstractButton> cancelButton_;
    QSize freeSize_;                 // on Wayland, the layout's size, which the window's size is not held to
    QPointer<QWidget> client_;       // the layout's widgets, the central widget or in scroller_
    QPointer<QScrollArea> scroller_; // only while the window does not fit the screen
    bool placed_ = false;
    bool buildingLayout_ = true;
};

// The toolkit's application object, started so that it writes nothing and starts nothing:
//  - Qt makes a runtime folder for the user (XDG_RUNTIME_DIR, else $TMPDIR/runtime-<user>) when
//    it finds none, only to look for a sandbox's marker file in it;
//  - with no session bus named, the D-Bus library launches one for the X display (it writes
//    under $HOME/.dbus and leaves dbus-launch and dbus-daemon running).
// A session bus that runs, named, at $XDG_RUNTIME_DIR/bus or advertised by the X display, is
// still used, so a screen reader keeps working. Closed standard files are opened on /dev/null
// first. The environment is the user's again once the toolkit is up.
std::unique_ptr<QApplication> StartToolkit(int &argc, char **argv);

class TApplication {
public:
    TApplication();
    ~TApplication(); // destroys the forms, last created first
    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    // Font substitutes for the layouts' Windows faces and the program icon.
    void Initialize();
    void SetTitle(const QString &title) { title_ = title; }
    const QString &Title() const { return title_; }

    // Creates a form, makes reference point to it, then fires its creation event. The first
    // form created is the main form: closing it ends the program.
    template <class T> void CreateForm(T *&reference)
    {
        T *form = new T;
        forms_.push_back(form);
        if (!mainForm_)
            mainForm_ = form;
        reference = form;
        form->DoCreate();
    }

    TForm *MainForm() const { return mainForm_; }
    void Run();
    void Minimize();
    void Terminate();
    [[noreturn]] void Halt(int status);

    // The standard error box: error icon, OK, captioned with the title.
    void ShowException(const Exception &error);

private:
    QString title_;
    std::vector<QPointer<TForm>> forms_;
    TForm *mainForm_ = nullptr;
};

extern TApplication *Application;

// The message window: the text, an OK button, no icon, captioned with the application title,
// centred on the screen.
void ShowMessage(const QString &text);

// The busy cursor for as long as it lives, also when the work throws.
class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;
};

// Runs body, showing anything it throws in the standard error box.
template <class Body> void Guarded(Body &&body)
{
    try {
        body();
    } catch (const Exception &error) {
        Application->ShowException(error);
    } catch (const std::bad_alloc &) {
        Application->ShowException(EOutOfMemory()); // never an empty box
    } catch (...) {
        Application->ShowException(Exception());
    }
}

} // namespace vcl
