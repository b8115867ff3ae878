// The main window: layout, menu, keys and the commands that need no other window.
#include "Catalogue.h"
#include "Listening.h"
#include "Modal.h"
#include "ProgramTest.h"

#include <QAccessible>
#include <QAction>
#include <QDesktopServices>
#include <QFontInfo>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QToolButton>
#include <QtTest>

// Drives the program's main window, Form1, and compares what it shows with fixed expectations:
// layout, menu, keys, screen-reader notices, dialogs and the command that opens the program's
// page. Most tests share the one Form1, so each sets the search text, focus or selection it
// depends on. Rows of a slot ending in _data feed the slot of the same name, and lists of three
// lines are the full catalogue given to the constructor. The catcher here stands in for the
// toolkit's URL handler, so a test can tell whether an address went to it or to an outside opener.
// Tests that change PATH or the working folder put them back before checking results.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Kept as a list in order of arrival, repeats included, so comparing it whole catches a second
    // call as well as a missing one.
    QList<QUrl> urls;
public slots:
    // QDesktopServices::setUrlHandler finds this by the name "open" at run time, so it must stay a
    // slot taking one QUrl; a rename compiles but breaks the delivery.
    void open(const QUrl &url) { urls << url; }
};

class MainWindowTest : public ProgramTest {
    Q_OBJECT

public:
    // The catalogue holds three .txt files in two folders, and only one name contains "Маяк". The
    // counts of 3 and 1 in the search tests and in the "Найдено" notices rest on that, so adding a
    // file here means changing them too.
    MainWindowTest()
        : ProgramTest("files/|files/RPG/|files/RPG/Рыцарь.txt=knight|files/RPG/Маяк.txt=lighthouse|files/RTS/|files/"
                      "RTS/Башни.txt",
            true)
    {
    }

private slots:
    // Qt Test runs these slots in the order declared; one ending in _data is not a test itself but
    // is called first to fill the rows of its namesake. Moving a slot can matter, since state left
    // in Form1 reaches the later ones.
    void menuBarsOverflowButtonKeepsItsPicture();
    void controlsSitWhereTheLayoutPutsThem_data();
    void controlsSitWhereTheLayoutPutsThem();
    void windowIsTitledWhiteAndSizedToItsControls();
    void viewerStartsWithTheWelcomeText();
    void chooserAndItsLabelAreHidden();
    void picturesButtonsAreNamedForScreenReaders();
    void menuHasItsCaptionsInOrder();
    void noTextIsClippedInItsBox();
    void enterRunsTheSearchWhereverTheFocusIs_data();
    void enterRunsTheSearchWhereverTheFocusIs();
    void escapeClearsTheSearchAndRescans();
    void toolkitTextsReadInRussian();
    void resultsShownElsewhereAreToldToAScreenReader_data();
    void resultsShownElsewhereAreToldToAScreenReader();
    void minimiseKeepsListSelectionAndText();
    void f10OpensTheFirstMenu_data();
    void f10OpensTheFirstMenu();
    void siteCommandNeverRunsAnOpenerOfTheWorkingFolder_data();
    void siteCommandNeverRunsAnOpenerOfTheWorkingFolder();
    void siteCommandOpensTheProgramPage_data();
    void siteCommandOpensTheProgramPage();
    void helpItemsShowTheirDialogsModally_data();
    void helpItemsShowTheirDialogsModally();
    void bindingThatNamesNoHandlerIsAnError();
    void errorLeavingAHandlerIsShownAndTheProgramGoesOn_data();
    void errorLeavingAHandlerIsShownAndTheProgramGoesOn();
};

// Rectangles are x, y, width, height in the central widget's coordinates, so the menu bar's height
// does not enter into them.
void MainWindowTest::controlsSitWhereTheLayoutPutsThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");

    QTest::newRow("ListBox1") << "ListBox1" << QRect(0, 40, 281, 522) << "Liberation Sans" << 11;
    // The right edge is 288 + 561 = 849 and the bottom 562, which is the central widget's size
    // that the window test expects; change these together.
    QTest::newRow("Memo1") << "Memo1" << QRect(288, 0, 561, 562) << "Liberation Mono" << 11;
    QTest::newRow("Edit1") << "Edit1" << QRect(48, 8, 153, 24) << "Liberation Mono" << 13;
    QTest::newRow("BitBtn1") << "BitBtn1" << QRect(208, 8, 33, 25) << "Liberation Sans" << 11;
    // This ends at 248 + 33 = 281, flush with the right edge of the list below it.
    QTest::newRow("BitBtn2") << "BitBtn2" << QRect(248, 8, 33, 25) << "Liberation Sans" << 11;
    // This lies over the list: rows 48 to 67 fall within the list's 40 to 562. The two can share
    // the place only because the chooser and its label stay hidden, which another test checks.
    QTest::newRow("ComboBox1") << "ComboBox1" << QRect(64, 48, 217, 19) << "Liberation Mono" << 11;
    QTest::newRow("Label1") << "Label1" << QRect(0, 11, 48, 16) << "Liberation Mono" << 13;
    QTest::newRow("Label2") << "Label2" << QRect(0, 51, 64, 16) << "Liberation Mono" << 13;
}

void MainWindowTest::controlsSitWhereTheLayoutPutsThem()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, family);
    QFETCH(int, pixels);
    auto *control = Form1->centralWidget()->findChild<QWidget *>(name);
    QVERIFY(control);
    // geometry() is relative to the direct parent while findChild searches at any depth, so the
    // rectangle means something only once the parent is known to be the central widget.
    QCOMPARE(control->parentWidget(), Form1->centralWidget());
    QCOMPARE(control->geometry(), geometry);
    // The layout's Windows face is drawn with its stand-in, the sans one narrowed.
    QCOMPARE(QFontInfo(control->font()).family(), family);
    // A font whose stretch was never set reports AnyStretch, so the monospaced rows also prove
    // that those controls were not narrowed.
    QCOMPARE(control->font().stretch(), family == QLatin1String("Liberation Sans") ? 97 : int(QFont::AnyStretch));
    QCOMPARE(control->font().pixelSize(), pixels);
}

void MainWindowTest::windowIsTitledWhiteAndSizedToItsControls()
{
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Kestrune Solutions"));
    QCOMPARE(Form1->centralWidget()->size(), QSize(849, 562));
    // The menu bar's height follows the style and font in use, so it is measured and added rather
    // than written as a number.
    QCOMPARE(Form1->size(), QSize(849, 562 + Form1->menuBar()->height()));
    QCOMPARE(Form1->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(Form1->ListBox1->frameShape(), QFrame::Box);
    QCOMPARE(Form1->Memo1->frameShape(), QFrame::Box);
    QCOMPARE(Form1->ListBox1->itemHeight(), 13);
    QCOMPARE(Form1->ListBox1->sizeHintForRow(0), 13);
    QVERIFY(Form1->Memo1->isReadOnly());
    QCOMPARE(Form1->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(Form1->Memo1->alignment(), Qt::AlignHCenter);
    QCOMPARE(Form1->ListBox1->selectionMode(), QAbstractItemView::SingleSelection);
    // This is the focus the window starts with: no slot declared before this one moves it. A test
    // that sets the focus must not be placed above.
    QCOMPARE(QApplication::focusWidget(), Form1->ListBox1);
    QList<QWidget *> chain;
    // The focus chain is a ring holding every widget of the window, including those Tab skips, so
    // the loop filters by policy. It does not look at visibility, so a hidden control that takes
    // Tab would count. With fewer than five such controls the ring comes round to the list again
    // and the comparison fails on the repeat.
    for (QWidget *w = Form1->ListBox1; chain.size() < 5; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            chain << w;
    QCOMPARE(chain, (QList<QWidget *>{Form1->ListBox1, Form1->Memo1, Form1->Edit1, Form1->BitBtn1, Form1->BitBtn2}));
}

void MainWindowTest::viewerStartsWithTheWelcomeText()
{
    // A fresh window, since other tests open walkthroughs.
    TForm1 form;
    QStringList expected;
    // The text is 21 lines: indexes 0 to 6 empty, the title at 7, the site at 9, six empty lines
    // from 10, the sentence at 16 and the count at 20. Splitting keeps empty parts, so an extra
    // final line break would show as a 22nd entry.
    for (int i = 0; i < 7; ++i)
        expected << QString();
    expected << QStringLiteral("Kestrune Solutions") << QString() << QStringLiteral("kestrune.example");
    for (int i = 0; i < 6; ++i)
        expected << QString();
    // The 57 in the last line is part of the fixed text: the catalogue used here has three files.
    expected << QStringLiteral("Kestrune Solutions - это сборник прохождений java-игр.") << QString() << QString()
             << QString() << QStringLiteral("В данной версии в базе 57 прохождений java-игр.");
    QCOMPARE(form.Memo1->toPlainText().split(QLatin1Char('\n')), expected);
}

void MainWindowTest::chooserAndItsLabelAreHidden()
{
    // isHidden() is true only for a control hidden itself, whereas !isVisible() would also pass
    // when just the window is not shown. The label checked below needs the stronger isVisible(),
    // which requires its parents to be shown too.
    QVERIFY(Form1->ComboBox1->isHidden());
    QVERIFY(Form1->Label2->isHidden());
    // -1 means nothing is chosen, although the next line finds two entries to choose from.
    QCOMPARE(Form1->ComboBox1->currentIndex(), -1);
    QCOMPARE(Form1->ComboBox1->count(), 2);
    QVERIFY(Form1->Label1->isVisible());
    QCOMPARE(Form1->Label1->text(), QStringLiteral("Поиск:"));
    QCOMPARE(Form1->Label2->text(), QStringLiteral("Разделы:"));
}

void MainWindowTest::picturesButtonsAreNamedForScreenReaders()
{
    // The buttons carry a picture and no text, so this name is what a screen reader has to
    // announce them by.
    QCOMPARE(Form1->BitBtn1->accessibleName(), QStringLiteral("Искать"));
    QCOMPARE(Form1->BitBtn2->accessibleName(), QStringLiteral("Очистить"));
    QVERIFY(Form1->BitBtn1->text().isEmpty());
    QVERIFY(Form1->BitBtn2->text().isEmpty());
    QVERIFY(!Form1->BitBtn1->icon().isNull());
    QVERIFY(!Form1->BitBtn2->icon().isNull());
}

void MainWindowTest::menuHasItsCaptionsInOrder()
{
    QStringList menu;
    // The menu bar is flattened into one list: captions of the bar as they are, items under them
    // with two leading spaces, separators as "-". Only one level is walked, so items of a nested
    // submenu would not appear, and every entry of the bar must have a menu, since it is
    // dereferenced unchecked.
    for (QAction *top : Form1->MainMenu1->actions()) {
        menu << top->text();
        for (QAction *item : top->menu()->actions())
            menu << QStringLiteral("  ") + (item->isSeparator() ? QStringLiteral("-") : item->text());
    }
    const QStringList expected{"Файл", "  Свернуть", "  Выход", "Справка", "  Сайт программы", "  -", "  Благодарности",
        "  -", "  Внимание!", "  История версий", "  -", "  О программе"};
    QCOMPARE(menu, expected);
}

void MainWindowTest::noTextIsClippedInItsBox()
{
    // Hidden labels are found too, so the chooser's label must fit its 64 pixels even though it is
    // not on the screen.
    for (QLabel *label : Form1->findChildren<QLabel *>()) {
        const QFontMetrics metrics(label->font());
        QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(), qPrintable(label->objectName()));
        QVERIFY2(metrics.height() <= label->height(), qPrintable(label->objectName()));
    }
    const QFontMetrics edit(Form1->Edit1->font());
    // Strictly less, which leaves the field at least one pixel beyond the text's height; a list
    // line below may be filled exactly.
    QVERIFY(edit.height() < Form1->Edit1->height());
    const QFontMetrics list(Form1->ListBox1->font());
    QVERIFY(list.height() <= Form1->ListBox1->itemHeight());
}

void MainWindowTest::enterRunsTheSearchWhereverTheFocusIs_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("cleared"); // a focused clear button takes Enter itself
    QTest::newRow("Enter in the list") << "ListBox1" << int(Qt::Key_Return) << false;
    QTest::newRow("Enter in the search field") << "Edit1" << int(Qt::Key_Return) << false;
    QTest::newRow("Enter in the viewer") << "Memo1" << int(Qt::Key_Return) << false;
    QTest::newRow("keypad Enter in the search field") << "Edit1" << int(Qt::Key_Enter) << false;
    QTest::newRow("Enter on the focused search button") << "BitBtn1" << int(Qt::Key_Return) << false;
    QTest::newRow("keypad Enter on the focused search button") << "BitBtn1" << int(Qt::Key_Enter) << false;
    QTest::newRow("Enter on the focused clear button presses it") << "BitBtn2" << int(Qt::Key_Return) << true;
}

void MainWindowTest::enterRunsTheSearchWhereverTheFocusIs()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(bool, cleared);
    // An empty search brings back all three files whatever the previous row left, so a later
    // change in the list can be told from old state.
    Form1->Edit1->clear();
    Form1->BitBtn1->click();
    QCOMPARE(Form1->ListBox1->Count(), 3);
    const QString viewerText = Form1->Memo1->toPlainText();

    // Rows that are not for the clear button click nothing after this, so the key itself has to
    // take the list from three lines to one.
    Form1->Edit1->setText(QStringLiteral("Маяк"));
    auto *control = Form1->findChild<QWidget *>(focus);
    control->setFocus();
    // A focus change may arrive only after events are processed; a key sent earlier would test the
    // wrong control.
    QTRY_COMPARE(QApplication::focusWidget(), control);
    if (cleared)
        Form1->BitBtn1->click(); // narrowed to one line first, so that the clear shows in the count
    // A real keypad Enter carries the keypad modifier and the main Return key does not, so each is
    // sent as a keyboard would send it.
    QTest::keyClick(control, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(Form1->Edit1->text(), cleared ? QString() : QStringLiteral("Маяк"));
    if (cleared)
        QCOMPARE(Form1->ListBox1->Count(), 3);
    else
        QCOMPARE(Form1->ListBox1->Items(), QStringList{QStringLiteral("Маяк.txt")});
    QCOMPARE(Form1->Memo1->toPlainText(), viewerText); // Enter typed nothing into the viewer
}

void MainWindowTest::escapeClearsTheSearchAndRescans()
{
    Form1->Edit1->setText(QStringLiteral("Маяк"));
    Form1->BitBtn1->click();
    // Narrowing to one line first makes the rescan visible: if Esc emptied only the field, the
    // list would still hold 1 line at the end, not 3.
    QCOMPARE(Form1->ListBox1->Count(), 1);
    Form1->Edit1->setFocus();
    QTest::keyClick(Form1->Edit1, Qt::Key_Escape);
    QVERIFY(Form1->Edit1->text().isEmpty());
    QCOMPARE(Form1->ListBox1->Count(), 3);
}

namespace {
// Null means nothing is recorded. Otherwise it points to a list local to the running test, so it
// has to be null again before that list goes out of scope.
QStringList *told = nullptr; // what the toolkit tells a screen reader of new descriptions
// The listener is a plain function and cannot capture anything, which is why the list is reached
// through the pointer above. The description is read during the notice itself, since the control
// gets its own one back at once.
void RecordDescriptions(QAccessibleEvent *event)
{
    if (told && event->type() == QAccessible::DescriptionChanged)
        if (auto *widget = qobject_cast<QWidget *>(event->object()))
            *told << widget->objectName() + QLatin1Char(' ') + widget->accessibleDescription();
}
} // namespace

void MainWindowTest::resultsShownElsewhereAreToldToAScreenReader_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("search"); // typed into the search field first
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("heard"); // "control description", the last ones told
    QTest::newRow("Enter in the search field") << "Edit1"
                                               << "Маяк" << QStringList{"Enter"} << QStringList{"Edit1 Найдено: 1"};
    QTest::newRow("Esc in the list") << "ListBox1"
                                     << "Маяк" << QStringList{"Escape"} << QStringList{"ListBox1 Найдено: 3"};
    // An empty search finds 3 both times. The second notice must come although its words equal the
    // first, or a user pressing Enter again would hear nothing.
    QTest::newRow("the same count twice is told twice")
        << "Edit1"
        << "" << QStringList{"Enter", "Enter"} << QStringList{"Edit1 Найдено: 3", "Edit1 Найдено: 3"};
    QTest::newRow("a zoom step") << "Memo1"
                                 << "" << QStringList{"Ctrl++"} << QStringList{"Memo1 110%"};
    // Zoom rows count from 100%: this one expects 110% after one step even though the row before
    // also ends at 110%, so the size must be reset between rows.
    QTest::newRow("back to the normal size, in the search field")
        << "Edit1"
        << "" << QStringList{"Ctrl++", "Ctrl+0"} << QStringList{"Edit1 110%", "Edit1 100%"};
    // Nine steps in, with the last two notices alike: the eighth reaches 400% and the ninth
    // changes nothing but is still told. Notices of the earlier steps are not compared.
    QTest::newRow("the largest zoom, and a step past it")
        << "Memo1"
        << "" << QStringList(9, QStringLiteral("Ctrl++"))
        << QStringList{"Memo1 400%, наибольший масштаб", "Memo1 400%, наибольший масштаб"};
    // Five steps out go from 100% to 50%, where the notice adds that this is the smallest.
    QTest::newRow("the smallest zoom") << "Memo1"
                                       << "" << QStringList(5, QStringLiteral("Ctrl+-"))
                                       << QStringList{"Memo1 50%, наименьший масштаб"};
}

// A search's count and a zoom step show only in the list or the text: a screen reader is told
// them through the focused control, which has its own description back at once.
void MainWindowTest::resultsShownElsewhereAreToldToAScreenReader()
{
    QFETCH(QString, focus);
    QFETCH(QString, search);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, heard);
    // Shortcuts act only in the active window, and the keys below are sent to the window rather
    // than to the control.
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    Form1->Edit1->setText(search);
    Form1->BitBtn1->click();
    QWidget *control = Form1->findChild<QWidget *>(focus);
    QVERIFY(control);
    control->setFocus();
    // Taken before any key, to check afterwards that the borrowed description was given back.
    const QString own = control->accessibleDescription();
    // Listening starts after the search above has run, so the count found by that click is not
    // among the notices compared.
    const ScreenReaderListening listening(RecordDescriptions);
    QStringList all;
    told = &all;
    for (const QString &key : std::as_const(keys))
        QTest::keySequence(Form1, QKeySequence(key));
    // The listener stays installed until the function ends and the focus moves once more below;
    // with the pointer null, those events are ignored.
    told = nullptr;
    // Only the end of the record is compared, so a row may list fewer notices than keys. Giving
    // the old description back must raise no notice: one would be recorded as the control's name
    // with that description, and would spoil the end. The size is tested first so that the start
    // of the slice is not negative.
    QVERIFY2(all.size() >= heard.size() && all.mid(all.size() - heard.size()) == heard, qPrintable(all.join(" | ")));
    // Nothing is left behind for a screen reader that asks later, the focus where it was.
    QCOMPARE(control->accessibleDescription(), own);
    Form1->ListBox1 == control ? Form1->Edit1->setFocus() : Form1->ListBox1->setFocus();
    QCOMPARE(control->accessibleDescription(), own);
}

// The context menus the toolkit makes read in Russian, as the program's own texts do.
void MainWindowTest::toolkitTextsReadInRussian()
{
    // Menu texts may carry their shortcut after a tab, so only the part before it is kept:
    // "&Копировать" followed by a tab and a key becomes "&Копировать".
    const auto texts = [](const QMenu *menu) {
        QStringList all;
        for (const QAction *action : menu->actions())
            if (!action->isSeparator())
                all << action->text().section(QLatin1Char('\t'), 0, 0);
        return all;
    };
    // createStandardContextMenu() hands the menu to the caller, who must delete it.
    const std::unique_ptr<QMenu> field(Form1->Edit1->createStandardContextMenu());
    QVERIFY2(texts(field.get()).contains(QStringLiteral("&Копировать")), qPrintable(texts(field.get()).join(", ")));
    QVERIFY(texts(field.get()).contains(QStringLiteral("Выделить всё")));

    const QPoint at(50, 20);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, Form1->Memo1->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(Form1->Memo1->viewport(), &event);
    // The menu is looked up as a descendant of the viewer, and the last one is taken as the one
    // just opened.
    const QList<QMenu *> menus = Form1->Memo1->findChildren<QMenu *>();
    QVERIFY(!menus.isEmpty());
    const QStringList viewer = texts(menus.last());
    // Closed after its texts are read but before they are compared, because a failing comparison
    // returns at once and would leave the popup open for the next test.
    menus.last()->close();
    QCOMPARE(viewer, (QStringList{QStringLiteral("&Копировать"), QStringLiteral("Выделить всё")}));
}

void MainWindowTest::f10OpensTheFirstMenu_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("from the list") << "ListBox1";
    QTest::newRow("from the search field") << "Edit1";
    QTest::newRow("from the viewer") << "Memo1";
}

void MainWindowTest::f10OpensTheFirstMenu()
{
    QFETCH(QString, focus);
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QWidget *control = Form1->findChild<QWidget *>(focus);
    control->setFocus();
    QTest::keyClick(control, Qt::Key_F10);
    QMenu *file = Form1->N1;
    QTRY_VERIFY(file->isVisible());
    QCOMPARE(Form1->menuBar()->activeAction(), Form1->N1->menuAction());
    // The menu bar has the keyboard, as after Alt: the keys go from menu to menu with the focus.
    QCOMPARE(QApplication::focusWidget(), Form1->menuBar());
    // An open popup receives the keys while the focus stays on the menu bar, so they are sent to
    // the menu itself. Right goes on to the second menu and Left comes back to the first.
    QTest::keyClick(file, Qt::Key_Right);
    QTRY_VERIFY(Form1->N2->isVisible());
    QCOMPARE(QApplication::focusWidget(), Form1->menuBar());
    QTest::keyClick(Form1->N2, Qt::Key_Left);
    QTRY_VERIFY(file->isVisible());
    // The first Esc closes only the menu and the bar keeps the keyboard.
    QTest::keyClick(file, Qt::Key_Escape);
    QTRY_VERIFY(!file->isVisible());
    // A second Esc leaves the menu bar, the focus back where it was; the search text stays.
    QTest::keyClick(Form1->menuBar(), Qt::Key_Escape);
    QCOMPARE(QApplication::focusWidget(), control);
    QVERIFY(Form1->ListBox1->Count() > 0);
}

void MainWindowTest::minimiseKeepsListSelectionAndText()
{
    // The second line, not the first, so that a selection reset to the top would be noticed; the
    // list must hold at least two lines here.
    Form1->ListBox1->SetItemIndex(1);
    const QStringList lines = Form1->ListBox1->Items();
    const QString text = Form1->Memo1->toPlainText();
    Form1->N3->trigger();
    // The window system reports the new state through events, so both changes are waited for
    // rather than read at once.
    QTRY_VERIFY(Form1->isMinimized());
    Form1->showNormal();
    QTRY_VERIFY(!Form1->isMinimized());
    QCOMPARE(Form1->ListBox1->Items(), lines);
    QCOMPARE(Form1->ListBox1->ItemIndex(), 1);
    QCOMPARE(Form1->Memo1->toPlainText(), text);
}

void MainWindowTest::siteCommandOpensTheProgramPage_data()
{
    QTest::addColumn<bool>("opener");
    QTest::newRow("the desktop's opener gets the address") << true;
    QTest::newRow("without an opener, the toolkit's handler gets it") << false;
}

void MainWindowTest::siteCommandOpensTheProgramPage()
{
    QFETCH(bool, opener);
    const QUrl page(QStringLiteral("http://kestrune.example/soft/kestrune-solutions.html"));
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("opened"));
    // The script writes one argument per line to a temporary name and then renames it, so the
    // record never exists half written. PATH will hold only this folder, hence the full path of
    // mv, while printf is built into the shell. Without an opener the folder stays empty and the
    // search finds nothing.
    if (opener)
        QVERIFY(WriteScript(bin.filePath(QStringLiteral("xdg-open")),
            "printf '%s\\n' \"$@\" > \"$0.tmp\" && /bin/mv \"$0.tmp\" " + QFile::encodeName(record) + "\n"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()));
    UrlCatcher catcher;
    // Taking over "http" keeps the toolkit's fallback inside the test, where its use can be
    // counted.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    Form1->N6->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    // Restored before any check, since a failing check returns from the function and later tests
    // would inherit the changed PATH.
    qputenv("PATH", path);
    if (opener) {
        // The opener is a separate process that ends in its own time, so its record is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Exactly one line means exactly one argument: a second would have been printed on a line
        // of its own.
        QCOMPARE(file.readAll(), page.toEncoded() + '\n');
        QCOMPARE(catcher.urls, QList<QUrl>());
    } else {
        QCOMPARE(catcher.urls, QList<QUrl>{page});
    }
}

void MainWindowTest::siteCommandNeverRunsAnOpenerOfTheWorkingFolder_data()
{
    QTest::addColumn<QString>("path"); // "<opener>" names a folder of its own holding one
    QTest::addColumn<bool>("opened");  // by that one
    QTest::newRow("a relative entry before the opener's folder") << "bin:<opener>" << true;
    QTest::newRow("the working folder before the opener's folder") << ".:<opener>" << true;
    // An empty entry in PATH stands for the working folder, so this is the row above in another
    // spelling.
    QTest::newRow("an empty entry before the opener's folder") << ":<opener>" << true;
    QTest::newRow("only a relative entry holds one") << "bin:/nonexistent" << false;
    QTest::newRow("only the working folder, through a trailing empty entry, holds one") << "/nonexistent:" << false;
}

// A catalogue opened from a stranger's archive may hold an "xdg-open" of its own, in the working
// folder the launcher chose: a relative entry of PATH never reaches it.
void MainWindowTest::siteCommandNeverRunsAnOpenerOfTheWorkingFolder()
{
    QFETCH(QString, path);
    QFETCH(bool, opened);
    // "work" becomes the working folder and holds the strangers; "own" holds the opener that PATH
    // names by its full path. Each kind writes to a file of its own, which tells who ran.
    QTemporaryDir work, own;
    const QString record = own.filePath(QStringLiteral("opened"));
    const QString stranger = work.filePath(QStringLiteral("stranger"));
    const auto script = [](const QString &file, const QString &writes) {
        return WriteScript(file,
            "printf '%s\\n' \"$@\" > \"$0.tmp\" && /bin/mv \"$0.tmp\" " + QFile::encodeName(writes) + "\n");
    };
    QVERIFY(script(own.filePath(QStringLiteral("bin/xdg-open")), record));
    QVERIFY(script(work.filePath(QStringLiteral("bin/xdg-open")), stranger));
    QVERIFY(script(work.filePath(QStringLiteral("xdg-open")), stranger));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    const QByteArray previous = qgetenv("PATH");
    // For example "bin:<opener>" becomes "bin:" followed by the full path of own's bin folder,
    // while the bare "bin" would resolve to the one in the working folder. The replacement changes
    // its string in place, so it is made on a copy.
    qputenv("PATH",
        QFile::encodeName(QString(path).replace(QStringLiteral("<opener>"), own.filePath(QStringLiteral("bin")))));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    Form1->N6->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    qputenv("PATH", previous);
    // The working folder belongs to the whole process, and this one is deleted when the test
    // returns, so it is left before the checks.
    QDir::setCurrent(before);
    // The rows with no opener named by a full path have no record to wait for: for them the test
    // is that the stranger's file never appears.
    if (opened) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("http://kestrune.example/soft/kestrune-solutions.html\n"));
    }
    QTest::qWait(300); // a stranger's opener, had it been started, would have written by now
    QVERIFY(!QFile::exists(stranger));
    // Where no named folder holds an opener, the toolkit's handler may get the address: it
    // looks for one where a name says, never in the working folder.
    if (opened)
        QCOMPARE(catcher.urls, QList<QUrl>());
}

// Rows follow the menu's order; the numbers of the items and of the dialogs do not run in
// parallel, so the pairs are spelled out.
void MainWindowTest::helpItemsShowTheirDialogsModally_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("Благодарности") << "N9"
                                   << "TForm5";
    QTest::newRow("Внимание!") << "N7"
                               << "TForm2";
    QTest::newRow("История версий") << "N8"
                                    << "TForm3";
    QTest::newRow("О программе") << "N5"
                                 << "TForm4";
}

void MainWindowTest::helpItemsShowTheirDialogsModally()
{
    QFETCH(QString, item);
    QFETCH(QString, dialog);
    BoxCatcher catcher;
    QString shown;
    // A modal dialog holds up trigger() until it is closed, so it must be named and closed from
    // this callback; without close() the trigger below would not return.
    catcher.onModalForm = [&](QWidget *modal) {
        shown = modal->objectName();
        modal->close();
    };
    Form1->findChild<QAction *>(item)->trigger();
    // If no modal form came up, the name is still empty and the comparison fails.
    QCOMPARE(shown, dialog);
    QVERIFY(!QApplication::activeModalWidget());
}

class BadForm : public vcl::TForm {
public:
    // The binding is given as a property: its name is the event, its value the handler. The
    // button, its name and the property must exist before InitLayout(), which resolves them and
    // throws out of the constructor when it cannot.
    explicit BadForm(const char *event, const char *handler)
    {
        auto *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("Button1"));
        button->setProperty(event, QString::fromLatin1(handler));
        InitLayout();
    }
};

void MainWindowTest::bindingThatNamesNoHandlerIsAnError()
{
    // Announced before the form is built, because the warning comes during construction. It is
    // also a check: the test fails if no such warning arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Layout error: .*NoSuchHandler")));
    QVERIFY_THROWS_EXCEPTION(vcl::Exception, BadForm("OnClick", "NoSuchHandler"));
    // A button has no change event.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral("Layout error: Button1 has no event OnChange")));
    // deleteLater is a slot every QObject has, so what is refused here is the event, not the
    // handler's name.
    QVERIFY_THROWS_EXCEPTION(vcl::Exception, BadForm("OnChange", "deleteLater"));
}

void MainWindowTest::errorLeavingAHandlerIsShownAndTheProgramGoesOn_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a platform error, with its full stop") << 0 << "Cannot open file x.txt.";
    QTest::newRow("running out of memory is never an empty box") << 1 << "Out of memory.";
    QTest::newRow("any other value is an empty message") << 2 << "";
}

void MainWindowTest::errorLeavingAHandlerIsShownAndTheProgramGoesOn()
{
    QFETCH(int, kind);
    QFETCH(QString, shown);
    BoxCatcher catcher;
    // The three throws cover the program's own exception type, a standard one and a value that is
    // no exception class at all; none may get past Guarded(), or the test would end here.
    vcl::Guarded([kind] {
        if (kind == 0)
            throw vcl::EFOpenError(QStringLiteral("x.txt"));
        if (kind == 1)
            throw std::bad_alloc();
        throw 42;
    });
    // One box is required for every kind, so the plain value still shows a box, only with an empty
    // text.
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes[0].text, shown);
    QCOMPARE(catcher.boxes[0].icon, QMessageBox::Critical);
    // The program goes on: the next search runs.
    Form1->Edit1->setText(QStringLiteral("Маяк"));
    Form1->BitBtn1->click();
    QCOMPARE(Form1->ListBox1->Items(), QStringList{QStringLiteral("Маяк.txt")});
    // Empties the search again, so that the shared window is not left narrowed to one file.
    Form1->BitBtn2->click();
}

void MainWindowTest::menuBarsOverflowButtonKeepsItsPicture()
{
    // Its picture is read when it is first drawn, which is only when the menus do not fit.
    auto *overflow = Form1->menuBar()->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button"));
    QVERIFY(overflow);
    // Hidden because the menus fit the window's width, so the picture is checked without ever
    // being drawn on the screen.
    QVERIFY(overflow->isHidden());
    auto *style = qobject_cast<QProxyStyle *>(QApplication::style());
    QVERIFY(style);
    // The application's style wraps another, and the wrapped one is asked directly, so the
    // expected picture is the toolkit's own whatever the wrapper answers.
    const QIcon expected = style->baseStyle()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr,
        Form1->menuBar());
    // Icons have no comparison of their own, so both are rendered at 16 pixels and compared as
    // images.
    QCOMPARE(overflow->icon().pixmap(16).toImage(), expected.pixmap(16).toImage());
    // Two missing pictures would compare equal above, so the button's must also be shown to exist.
    QVERIFY(!overflow->icon().pixmap(16).isNull());
}

// The classes with Q_OBJECT are defined in this source file, so their generated code has to be
// included after them, on the next line; otherwise the program does not link.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
