// The four information dialogs of the help menu.
#include "BuildSettings.h"
#include "Catalogue.h"
#include "Modal.h"
#include "ProgramTest.h"

#include <QAccessible>
#include <QFontInfo>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

namespace {

// Looks a dialog up by its object name, which is what the data rows carry. The list is built on
// each call, so the form pointers are read then and not at start-up. An unknown name gives null.
vcl::TForm *Dialog(const QString &name)
{
    for (vcl::TForm *form : std::initializer_list<vcl::TForm *>{Form2, Form3, Form4, Form5})
        if (form->objectName() == name)
            return form;
    return nullptr;
}

// Runs body inside the dialog's modal loop, then closes the dialog with its "Назад" button.
template <class Body> void WhileShown(vcl::TForm *dialog, Body body)
{
    // ShowModal blocks, so the body has to be queued beforehand: the zero timer fires once the
    // dialog's own event loop runs. Blocking also means that a body may capture the caller's
    // locals by reference, since they outlive the loop.
    QTimer::singleShot(0, dialog, [dialog, body] {
        // A failing QVERIFY or QCOMPARE in the body returns from the body alone. The button is
        // still clicked and the dialog closes, but the calling test then goes on after WhileShown,
        // so code there can't assume that the body ran to its end.
        body();
        dialog->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    });
    // Named, so that it lives until ShowModal has returned; an unnamed temporary would be gone
    // before the loop began.
    const Watchdog watchdog(10, "a modal dialog");
    dialog->ShowModal();
}

// How far the text's ink reaches when drawn with room to spare.
int InkWidth(const QLabel *label)
{
    QLabel copy(label->text());
    copy.setFont(label->font());
    // The 20 spare pixels let a glyph that reaches past its advance be drawn whole instead of
    // being cut at the edge.
    copy.resize(label->fontMetrics().horizontalAdvance(label->text()) + 20, label->height());
    const QImage image = copy.grab().toImage();
    // The top right pixel lies in the spare room, so it gives the background colour whatever the
    // palette is.
    const QRgb background = image.pixel(image.width() - 1, 0);
    // Goes through the columns from the right and stops at the first that holds any other colour.
    // If the last ink is in column 57, the width is 58.
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != background)
                return x + 1;
    // Reached when no pixel differs from the background, as with an empty text.
    return 0;
}

// Blank lines are kept as empty strings, so an index here is the line's place in the text. An
// empty memo gives one empty string, not an empty list.
QStringList Lines(const QPlainTextEdit *memo)
{
    return memo->toPlainText().split(QLatin1Char('\n'));
}

} // namespace

// Tests the dialogs as the program sets them up. The forms are globals shared by these tests, so a
// caret, selection or scroll position that one test leaves is there for the next. Checks that need
// a dialog open are passed as a body to WhileShown; the rest read the form while it is hidden.
// backButtonAndCloseBoxOnlyHide sets its own timer, because it also has to close a dialog without
// the button.
class DialogsTest : public ProgramTest {
    Q_OBJECT

public:
    // QTEST_MAIN constructs the class without arguments, so those of the base are fixed here.
    DialogsTest() : ProgramTest("files/", true) {}

private slots:
    void dialogHasItsCaptionSizeAndFrame_data();
    void dialogHasItsCaptionSizeAndFrame();
    void controlShowsItsText_data();
    void controlShowsItsText();
    void versionHistoryHasItsLines();
    void acknowledgementsHaveTheirLines();
    void textBoxesAreReadOnlyAndWrap_data();
    void textBoxesAreReadOnlyAndWrap();
    void textBoxesAreReadWithTheKeyboard_data();
    void textBoxesAreReadWithTheKeyboard();
    void backButtonAndCloseBoxOnlyHide_data();
    void backButtonAndCloseBoxOnlyHide();
    void escapeDoesNotCloseADialog();
    void secondShowingKeepsScrollAndSelection();
    void pictureAnswersEachClickWhileTheAboutBoxStaysOpen();
    void pictureShowsTheLogo();
    void pictureIsPressedFromTheKeyboard_data();
    void pictureIsPressedFromTheKeyboard();
    void everyControlIsNamedForAScreenReader_data();
    void everyControlIsNamedForAScreenReader();
    void screenReaderCanPressThePicture();
    void dialogIsAModalDialogToAScreenReader_data();
    void openingADialogReadsAllItsTexts_data();
    void openingADialogReadsAllItsTexts();
    void dialogIsAModalDialogToAScreenReader();
};

void DialogsTest::dialogHasItsCaptionSizeAndFrame_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("caption");
    // The size inside the window frame, which both the form's size() and its central widget must
    // have.
    QTest::addColumn<QSize>("client");
    QTest::newRow("feedback note") << "TForm2"
                                   << "Внимание!" << QSize(288, 113);
    QTest::newRow("version history") << "TForm3"
                                     << "История версий" << QSize(289, 232);
    QTest::newRow("About box") << "TForm4"
                               << "О программе..." << QSize(287, 222);
    QTest::newRow("acknowledgements") << "TForm5"
                                      << "Благодарности" << QSize(292, 286);
}

void DialogsTest::dialogHasItsCaptionSizeAndFrame()
{
    QFETCH(QString, dialog);
    QFETCH(QString, caption);
    QFETCH(QSize, client);
    vcl::TForm *form = Dialog(dialog);
    QVERIFY(form);
    QVERIFY(form->isHidden());
    QCOMPARE(form->windowTitle(), caption);
    QCOMPARE(form->centralWidget()->size(), client);
    QCOMPARE(form->size(), client);
    // Equal limits are what make the window's size fixed.
    QCOMPARE(form->minimumSize(), form->maximumSize());
    const Qt::WindowFlags flags = form->windowFlags();
    // Window types share bits: Qt::Tool contains those of Qt::Dialog and Qt::Popup. Masking and
    // comparing the whole type tells them apart, where testing single bits would not.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // About 0.92. The divisor is a double because 235 / 255 in integers would be 0.
    QCOMPARE(form->windowOpacity(), 235 / 255.0);
    QCOMPARE(form->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(form->font().pixelSize(), 11);

    WhileShown(form, [form] {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // QRect::center rounds to whole pixels, so a window of odd width on a screen of even width
        // can be one pixel off and still be centred. The same holds for the height.
        QVERIFY(qAbs(form->frameGeometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(form->frameGeometry().center().y() - screen.center().y()) <= 1);
        auto *button = form->findChild<QPushButton *>(QStringLiteral("Button1"));
        QCOMPARE(button->size(), QSize(105, 17));
        QCOMPARE(button->text(), QStringLiteral("Назад"));
        // The first control in the tab order has the focus.
        QWidget *first = form->objectName() == QLatin1String("TForm3")
            ? form->findChild<QWidget *>(QStringLiteral("Memo1"))
            : button;
        // Retried, since the window system may activate the dialog, and so give the focus, a
        // little after it is shown.
        QTRY_COMPARE(QApplication::focusWidget(), first);
    });
}

void DialogsTest::controlShowsItsText_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("control");
    // Position and size within the central widget. For a label the width is only the least it may
    // have; other controls must match it exactly.
    QTest::addColumn<QRect>("box");
    // Empty for the memos, whose lines have tests of their own.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");

    const QString sans = QStringLiteral("Liberation Sans"), mono = QStringLiteral("Liberation Mono");
    QTest::newRow("Form2 Label2") << "TForm2"
                                  << "Label2" << QRect(8, 11, 260, 13)
                                  << "Понравилась программа? Посоветуйте друзьям! ;)" << sans;
    QTest::newRow("Form2 Label9") << "TForm2"
                                  << "Label9" << QRect(8, 27, 160, 13) << "Нашли ошибку? Напишите нам!" << sans;
    QTest::newRow("Form2 Label1") << "TForm2"
                                  << "Label1" << QRect(8, 43, 110, 13) << "e-mail: info@kestrune.example" << sans;
    QTest::newRow("Form2 Label5") << "TForm2"
                                  << "Label5" << QRect(8, 67, 274, 13)
                                  << "Хотите больше? Посетите наш сайт: kestrune.example" << sans;
    QTest::newRow("Form2 Button1") << "TForm2"
                                   << "Button1" << QRect(176, 88, 105, 17) << "Назад" << sans;
    QTest::newRow("Form3 Label1") << "TForm3"
                                  << "Label1" << QRect(8, 8, 82, 13) << "История версий" << sans;
    QTest::newRow("Form3 Memo1") << "TForm3"
                                 << "Memo1" << QRect(8, 24, 273, 177) << QString() << mono;
    QTest::newRow("Form3 Button1") << "TForm3"
                                   << "Button1" << QRect(176, 208, 105, 17) << "Назад" << sans;
    QTest::newRow("Form4 Image1") << "TForm4"
                                  << "Image1" << QRect(8, 8, 97, 89) << QString() << sans;
    QTest::newRow("Form4 Label3") << "TForm4"
                                  << "Label3" << QRect(104, 3, 77, 13) << "Автор: Kestrune:" << sans;
    QTest::newRow("Form4 Label4") << "TForm4"
                                  << "Label4" << QRect(104, 19, 174, 13) << "-Арсений Вымыслов" << sans;
    QTest::newRow("Form4 Label5") << "TForm4"
                                  << "Label5" << QRect(104, 35, 164, 13) << "-Полина Небывалова" << sans;
    QTest::newRow("Form4 Label7") << "TForm4"
                                  << "Label7" << QRect(104, 51, 110, 13) << "e-mail: info@kestrune.example" << sans;
    QTest::newRow("Form4 Label8") << "TForm4"
                                  << "Label8" << QRect(104, 67, 169, 13) << "web-сайт: http://kestrune.example" << sans;
    QTest::newRow("Form4 Label17") << "TForm4"
                                   << "Label17" << QRect(8, 99, 203, 13) << "Дата создания первой версии: 15.01.14"
                                   << sans;
    QTest::newRow("Form4 Label18") << "TForm4"
                                   << "Label18" << QRect(8, 115, 199, 13) << "Дата последнего обновления: 10.01.15"
                                   << sans;
    QTest::newRow("Form4 Label20") << "TForm4"
                                   << "Label20" << QRect(8, 139, 272, 13)
                                   << "Kestrune Solutions v3.0 - это сборник прохождений java" << sans;
    QTest::newRow("Form4 Label25") << "TForm4"
                                   << "Label25" << QRect(8, 154, 20, 13) << "игр." << sans;
    QTest::newRow("Form4 Label1") << "TForm4"
                                  << "Label1" << QRect(8, 178, 271, 13) << "© 2014-2015 Kestrune. Все права защищены."
                                  << sans;
    QTest::newRow("Form4 Button1") << "TForm4"
                                   << "Button1" << QRect(176, 198, 105, 17) << "Назад" << sans;
    QTest::newRow("Form5 Label6") << "TForm5"
                                  << "Label6" << QRect(3, 8, 287, 14) << "Мы благодарим следующих людей за помощь в"
                                  << mono;
    QTest::newRow("Form5 Label9") << "TForm5"
                                  << "Label9" << QRect(3, 24, 77, 14) << "сборе базы:" << mono;
    QTest::newRow("Form5 Memo1") << "TForm5"
                                 << "Memo1" << QRect(1, 40, 288, 217) << QString() << mono;
    QTest::newRow("Form5 Button1") << "TForm5"
                                   << "Button1" << QRect(184, 264, 105, 17) << "Назад" << sans;
}

void DialogsTest::controlShowsItsText()
{
    QFETCH(QString, dialog);
    QFETCH(QString, control);
    QFETCH(QRect, box);
    QFETCH(QString, text);
    QFETCH(QString, family);
    vcl::TForm *form = Dialog(dialog);
    // The search starts at the central widget, the one that the boxes' positions are measured
    // from.
    auto *widget = form->centralWidget()->findChild<QWidget *>(control);
    QVERIFY(widget);
    // The layout's Windows face is drawn with its stand-in, the sans one narrowed.
    QCOMPARE(QFontInfo(widget->font()).family(), family);
    // AnyStretch is the value of a font whose stretch was never set, so the monospaced face must
    // be left unnarrowed. The cast gives both arms the int that stretch() returns.
    QCOMPARE(widget->font().stretch(), family == QLatin1String("Liberation Sans") ? 97 : int(QFont::AnyStretch));
    QCOMPARE(widget->font().pixelSize(), 11);
    // Position and height are checked for all kinds of control, the width further down, because a
    // label may be wider than its box.
    QCOMPARE(widget->pos(), box.topLeft());
    QCOMPARE(widget->height(), box.height());
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        QCOMPARE(label->text(), text);
        // A label only ever widens, and only as far as its text needs.
        const int advance = label->fontMetrics().horizontalAdvance(text);
        // The box of Form4's Label3 is 77 wide: a text needing 85 must make the label 85 wide, and
        // one needing 60 must leave it at 77.
        QCOMPARE(label->width(), qMax(box.width(), advance));
        // Measured on drawn pixels and not on the advance, because a glyph can reach beyond its
        // advance. Text that has widened its label must still end inside the window. On failure
        // the message gives the ink's width.
        QVERIFY2(label->x() + InkWidth(label) <= form->centralWidget()->width(),
            qPrintable(QString::number(InkWidth(label))));
        // A line of the font taller than the label would have its top or bottom cut off.
        QVERIFY(label->fontMetrics().height() <= label->height());
    } else {
        QCOMPARE(widget->size(), box.size());
        if (auto *button = qobject_cast<QPushButton *>(widget)) {
            QCOMPARE(button->text(), text);
            // Strictly less, so that some room is left beside the text.
            QVERIFY(button->fontMetrics().horizontalAdvance(text) < button->width());
        }
    }
}

void DialogsTest::versionHistoryHasItsLines()
{
    // The comparison is exact, so the space that ends two of these lines counts too.
    const QStringList expected{"v3.0 (10.01.15)", "-[Java] Увеличен шрифт", "-[Java] Изменена фоновая картинка",
        "-[Java] Маленькие исправления", "-Небольшие изменения", "-В базе 57 прохождений", "", "v2.0 (10.06.14)",
        "-Первая Java-версия", "-Индивидуальные изменения в этом ", "разделе для разных платформ будут ",
        "делиться на [Java] и [PC]", "-Обновлены ссылки на сайт", "-Изменения окна \"О программе\"",
        "-Изменения окна \"История версий\"", "-Изменения окна \"Благодарности\"", "-Изменения окна \"Внимание!\"",
        "-В базе 57 прохождений", "", "v1.0 (15.01.14)", "-Создана программа", "-В базе 57 прохождений"};
    const QStringList lines = Lines(Form3->Memo1);
    // Checked before the loop, which indexes both lists by the same number and would run past the
    // end of a shorter expected list.
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        QCOMPARE(lines[i], expected[i]);
}

void DialogsTest::acknowledgementsHaveTheirLines()
{
    const QStringList lines = Lines(Form5->Memo1);
    QCOMPARE(lines.size(), 23);
    // These lines only have to hold something; their wording isn't fixed here. The message counts
    // from 1, so index 4 is reported as 5.
    for (int i : {0, 1, 2, 3, 4, 7, 8, 9, 12, 13})
        QVERIFY2(!lines[i].trimmed().isEmpty(), qPrintable(QString::number(i + 1)));
    for (int i : {5, 10, 14, 21})
        QCOMPARE(lines[i], QString());
    QCOMPARE(lines[6], QStringLiteral("Срасибо следующим журналам:"));
    QCOMPARE(lines[11], QStringLiteral("Спасибо следующим сайтам:"));
    QVERIFY(lines[12].endsWith(QLatin1String(".example")));
    QVERIFY(lines[13].endsWith(QLatin1String(".example")));
    const QStringList tail{"Чтобы попасть в данный список, Вам ", "нужно на наш e-mail адрес (на почту) ",
        "отправить описание прохождения той ", "игры, которой нет в нашей базе (не ",
        "забудьте указать название игры и ", "платформу).", "", "e-mail: info@kestrune.example"};
    QCOMPARE(lines.mid(15), tail);
}

// The keyboard test takes its rows from here too, so a memo added here is run through both tests.
void DialogsTest::textBoxesAreReadOnlyAndWrap_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("version history") << "TForm3";
    QTest::newRow("acknowledgements") << "TForm5";
}

void DialogsTest::textBoxesAreReadOnlyAndWrap()
{
    QFETCH(QString, dialog);
    auto *memo = Dialog(dialog)->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->frameShadow(), QFrame::Sunken);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the wrapping width the same however long the text is.
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Wrapping at the widget's width is what lets the horizontal bar stay off without hiding the
    // ends of long lines.
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // Selection stays visible without the focus: the inactive highlight is a real colour.
    QVERIFY(memo->palette().color(QPalette::Inactive, QPalette::Highlight)
        != memo->palette().color(QPalette::Inactive, QPalette::Base));
}

void DialogsTest::textBoxesAreReadWithTheKeyboard_data()
{
    textBoxesAreReadOnlyAndWrap_data();
}

// The arrows move a caret through the text, as in the viewer, so a screen reader reads the
// line reached; Shift with them selects. The text stays as it is.
void DialogsTest::textBoxesAreReadWithTheKeyboard()
{
    QFETCH(QString, dialog);
    vcl::TForm *form = Dialog(dialog);
    auto *memo = form->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    const QString text = memo->toPlainText();
    WhileShown(form, [memo, text] {
        memo->setFocus();
        // The caret may be anywhere after an earlier test, and the block numbers below count from
        // the start of the text.
        memo->moveCursor(QTextCursor::Start);
        QTest::keyClick(memo, Qt::Key_Down);
        // Down moves by one row on the screen, while blockNumber counts lines of the text. The two
        // agree only as long as the memo's first line fits on one row; if it wrapped, the caret
        // would still be in block 0.
        QCOMPARE(memo->textCursor().blockNumber(), 1);
        QTest::keyClick(memo, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(memo->textCursor().selectedText(),
            text.section(QLatin1Char('\n'), 1, 1) + QChar(QChar::ParagraphSeparator));
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(memo->textCursor().position(), text.size());
        // A letter that an editable box would insert at the caret, here at the end of the text.
        QTest::keyClick(memo, Qt::Key_X);
        QCOMPARE(memo->toPlainText(), text);
        // Drops the selection and the far caret, so that later tests don't find the memo scrolled
        // to its end.
        memo->moveCursor(QTextCursor::Start);
    });
}

void DialogsTest::backButtonAndCloseBoxOnlyHide_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("closeBox");
    // Two rows per dialog, one for each way of closing it, eight in all.
    for (const char *name : {"TForm2", "TForm3", "TForm4", "TForm5"}) {
        QTest::addRow("%s closed by Назад", name) << name << false;
        QTest::addRow("%s closed by its close box", name) << name << true;
    }
}

void DialogsTest::backButtonAndCloseBoxOnlyHide()
{
    QFETCH(QString, dialog);
    QFETCH(bool, closeBox);
    vcl::TForm *form = Dialog(dialog);
    // Becomes null if the form is deleted, which the raw pointer can't show. It is tested below
    // before the form is used again.
    QPointer<vcl::TForm> alive(form);
    bool wasModal = false;
    QTimer::singleShot(0, form, [&] {
        // Read before closing, while the modal loop still runs; after ShowModal returns both
        // conditions would be false.
        wasModal = QApplication::activeModalWidget() == form && form->isVisible();
        if (closeBox)
            form->close(); // what the close box and the system's close key do
        else
            QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
    });
    {
        // The inner block ends the watchdog as soon as the dialog has closed, before the checks.
        const Watchdog watchdog(10, "a modal dialog");
        form->ShowModal();
    }
    QVERIFY(wasModal);
    QVERIFY(alive);
    QVERIFY(form->isHidden());
    // Closing a dialog must leave the main window up.
    QVERIFY(Form1->isVisible());
}

void DialogsTest::escapeDoesNotCloseADialog()
{
    for (vcl::TForm *form : std::initializer_list<vcl::TForm *>{Form2, Form3, Form4, Form5}) {
        // Starts as false, so a body that never ran fails the test instead of passing it.
        bool openAfterEscape = false;
        WhileShown(form, [&] {
            // The key goes first to the control with the focus, which might handle it itself, and
            // then straight to the form. If no widget has the focus yet, the form gets it both
            // times.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form, Qt::Key_Escape);
            QTest::keyClick(form, Qt::Key_Escape);
            // Stored inside the body, because WhileShown closes the dialog right after it.
            openAfterEscape = form->isVisible();
        });
        QVERIFY2(openAfterEscape, qPrintable(form->objectName()));
    }
}

void DialogsTest::secondShowingKeepsScrollAndSelection()
{
    int scrolled = 0;
    WhileShown(Form3, [&] {
        QTextCursor cursor(Form3->Memo1->document());
        cursor.setPosition(5);
        // Selects the seven characters from 5 to 11, which in the first line are "(10.01.". They
        // lie within one line, so selectedText holds no paragraph separator and can be compared
        // with plain text below.
        cursor.setPosition(12, QTextCursor::KeepAnchor);
        Form3->Memo1->setTextCursor(cursor);
        Form3->Memo1->verticalScrollBar()->setValue(4);
        // Read back because a scroll bar limits a value to its range: the second showing is
        // compared with what was really set.
        scrolled = Form3->Memo1->verticalScrollBar()->value();
    });
    // If the memo couldn't scroll, both values would be 0 and the comparison below would prove
    // nothing.
    QVERIFY(scrolled > 0);
    // No scroll position is ever -1 here, so a second body that didn't run shows up as a
    // difference.
    int scrollAgain = -1;
    QString selected;
    WhileShown(Form3, [&] {
        scrollAgain = Form3->Memo1->verticalScrollBar()->value();
        selected = Form3->Memo1->textCursor().selectedText();
    });
    QCOMPARE(scrollAgain, scrolled);
    QCOMPARE(selected, Form3->Memo1->toPlainText().mid(5, 7));
}

void DialogsTest::pictureAnswersEachClickWhileTheAboutBoxStaysOpen()
{
    BoxCatcher catcher;
    QList<bool> aboutOpen;
    catcher.onModalForm = nullptr;
    WhileShown(Form4, [&] {
        // The second click shows that answering the first leaves the picture working.
        for (int click = 0; click < 2; ++click) {
            QTest::mouseClick(Form4->Image1, Qt::LeftButton, {}, QPoint(40, 40));
            // Noted after each click while still inside the dialog's loop, since the form is
            // hidden once WhileShown returns.
            aboutOpen << Form4->isVisible();
        }
    });
    QCOMPARE(catcher.boxes.size(), 2);
    // as_const keeps the loop from detaching the list, which would copy it.
    for (const ShownBox &box : std::as_const(catcher.boxes)) {
        QCOMPARE(box.text, QStringLiteral("Поздравляем, Вы нашли пасхалку!"));
        QCOMPARE(box.title, QStringLiteral("Kestrune Solutions"));
        QCOMPARE(box.icon, QMessageBox::NoIcon);
    }
    QCOMPARE(aboutOpen, (QList<bool>{true, true}));
}

void DialogsTest::pictureIsPressedFromTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    // Key_Return is the main Enter key; the one on the number pad has a code of its own,
    // Key_Enter.
    QTest::newRow("Enter") << int(Qt::Key_Return);
}

// Tab goes from "Назад", which has the focus first, to the logo, and back; Space or Enter there
// press it. Without the focus it looks as it always has.
void DialogsTest::pictureIsPressedFromTheKeyboard()
{
    QFETCH(int, key);
    BoxCatcher catcher;
    catcher.onModalForm = nullptr;
    // Taken before the dialog opens, when the picture can't have the focus, as the look to return
    // to.
    const QImage unfocused = Form4->Image1->grab().toImage();
    QImage focused;
    WhileShown(Form4, [&] {
        auto *back = Form4->findChild<QPushButton *>(QStringLiteral("Button1"));
        QApplication::setActiveWindow(Form4); // the offscreen platform activates on its own time
        back->setFocus();
        // Fixes the starting point, so that the single Tab below is known to lead from the button
        // to the picture.
        QCOMPARE(QApplication::focusWidget(), back);
        QTest::keyClick(back, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Form4->Image1);
        focused = Form4->Image1->grab().toImage();
        QTest::keyClick(Form4->Image1, Qt::Key(key));
        QCOMPARE(catcher.boxes.size(), 1);
        QVERIFY(Form4->isVisible());
        // Back from the box, the logo still has the About box's focus.
        QCOMPARE(Form4->focusWidget(), Form4->Image1);
        QApplication::setActiveWindow(Form4);
        QTest::keyClick(Form4->Image1, Qt::Key_Tab);
        QCOMPARE(Form4->focusWidget(), back);
        // Compared pixel by pixel, so no trace of the focus mark may stay behind.
        QCOMPARE(Form4->Image1->grab().toImage(), unfocused);
    });
    // value(0) gives a default entry when the list is empty, where an index would be out of range.
    // A check that failed inside the body doesn't stop the code from getting here.
    QCOMPARE(catcher.boxes.value(0).text, QStringLiteral("Поздравляем, Вы нашли пасхалку!"));
    QVERIFY(focused != unfocused); // the focus shows
}

void DialogsTest::everyControlIsNamedForAScreenReader_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    // Makes the row's tag from the form and the control, such as "TForm4 Image1", and passes the
    // role as an int to match its column.
    const auto row = [](const char *form, const char *control, QAccessible::Role role, const QString &name) {
        QTest::addRow("%s %s", form, control) << form << control << int(role) << name;
    };
    row("TForm1", "Edit1", QAccessible::EditableText, QStringLiteral("Поиск:"));
    row("TForm1", "ComboBox1", QAccessible::ComboBox, QStringLiteral("Разделы:"));
    row("TForm1", "ListBox1", QAccessible::List, QStringLiteral("Прохождения"));
    row("TForm1", "Memo1", QAccessible::EditableText, QStringLiteral("Текст прохождения"));
    row("TForm1", "BitBtn1", QAccessible::Button, QStringLiteral("Искать"));
    row("TForm1", "BitBtn2", QAccessible::Button, QStringLiteral("Очистить"));
    row("TForm3", "Memo1", QAccessible::EditableText, QStringLiteral("История версий"));
    row("TForm4", "Image1", QAccessible::Graphic, QStringLiteral("Логотип Kestrune"));
    // The whole sentence its two labels make.
    row("TForm5", "Memo1", QAccessible::EditableText,
        QStringLiteral("Мы благодарим следующих людей за помощь в сборе базы:"));
    row("TForm2", "Button1", QAccessible::Button, QStringLiteral("Назад"));
}

void DialogsTest::everyControlIsNamedForAScreenReader()
{
    QFETCH(QString, form);
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QWidget *window = nullptr;
    // The rows include the main window, which Dialog() doesn't know, so the search goes through
    // all top-level widgets.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName() == form)
            window = top;
    QVERIFY(window);
    QWidget *widget = window->findChild<QWidget *>(control);
    QVERIFY(widget);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    // The query can give null for an object without an accessible interface, and the role and name
    // are read through it.
    QVERIFY(accessible);
    QCOMPARE(int(accessible->role()), role);
    QCOMPARE(accessible->text(QAccessible::Name), name);
}

void DialogsTest::screenReaderCanPressThePicture()
{
    BoxCatcher catcher;
    WhileShown(Form4, [] {
        // Presses the picture through its accessible action alone, with no mouse or key event and
        // without giving it the focus first.
        QAccessibleActionInterface *actions = QAccessible::queryAccessibleInterface(Form4->Image1)->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
    });
    // Compared before the first entry is indexed, so a missing box ends the test here.
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes[0].text, QStringLiteral("Поздравляем, Вы нашли пасхалку!"));
    QVERIFY(catcher.boxes[0].readAsAlert);
}

void DialogsTest::pictureShowsTheLogo()
{
    QCOMPARE(Form4->Image1->accessibleName(), QStringLiteral("Логотип Kestrune"));
    const QImage picture = Form4->Image1->grab().toImage();
    QCOMPARE(picture.size(), QSize(97, 89));
    // Stretched to the box: the badge touches every edge's middle.
    const QColor white(Qt::white);
    // The picture is 97 by 89, so 48 and 44 are the middles of its sides. Each point lies three
    // pixels in from an edge: 3 and 85 down, 3 and 93 across. White there, the dialogs' own
    // background, would mean that the logo didn't reach that side.
    QVERIFY(picture.pixelColor(48, 3) != white);
    QVERIFY(picture.pixelColor(48, 85) != white);
    QVERIFY(picture.pixelColor(3, 44) != white);
    QVERIFY(picture.pixelColor(93, 44) != white);
    QVERIFY(!QApplication::windowIcon().isNull());
}

void DialogsTest::dialogIsAModalDialogToAScreenReader_data()
{
    QTest::addColumn<QString>("dialog");
    for (const char *name : {"TForm2", "TForm3", "TForm4", "TForm5"})
        QTest::newRow(name) << name;
}

void DialogsTest::dialogIsAModalDialogToAScreenReader()
{
    // A screen reader reads a dialog's texts when it opens, and keeps to it while it is modal;
    // a plain window ("frame") gets neither.
    QFETCH(QString, dialog);
    vcl::TForm *form = Dialog(dialog);
    QVERIFY(form);
    QCOMPARE(QAccessible::queryAccessibleInterface(form)->role(), QAccessible::Dialog);
    // The modal state must follow the showing: off before it, on within the loop, and off again
    // afterwards.
    QVERIFY(!QAccessible::queryAccessibleInterface(form)->state().modal);
    bool modal = false;
    // The body only stores the state, and the check comes after the dialog has closed.
    WhileShown(form, [&] { modal = QAccessible::queryAccessibleInterface(form)->state().modal; });
    QVERIFY(modal);
    QVERIFY(!QAccessible::queryAccessibleInterface(form)->state().modal);
    // The main window is the contrast: it must keep the role of a plain window.
    QCOMPARE(QAccessible::queryAccessibleInterface(Form1)->role(), QAccessible::Window);
}

// The descriptions are the labels' texts in reading order, joined by single spaces. The mail
// address and the site come from macros, so these rows follow their values.
void DialogsTest::openingADialogReadsAllItsTexts_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("description"); // what a screen reader reads as the dialog opens
    QTest::newRow("feedback note") << "TForm2"
                                   << QStringLiteral("Понравилась программа? Посоветуйте друзьям! ;) Нашли ошибку? "
                                                     "Напишите нам! e-mail: " KESTRUNE_EMAIL
                                                     " Хотите больше? Посетите наш сайт: " KESTRUNE_SITE_HOST);
    // A sentence split over two labels reads as one: "java" ends Label20 and "игр." is all of
    // Label25, and together they give "java игр.".
    QTest::newRow("About box") << "TForm4"
                               << QStringLiteral(
                                      "Автор: Kestrune: -Арсений Вымыслов -Полина Небывалова e-mail: " KESTRUNE_EMAIL
                                      " web-сайт: http://" KESTRUNE_SITE_HOST
                                      " Дата создания первой версии: 15.01.14 Дата последнего обновления: "
                                      "10.01.15 Kestrune Solutions v3.0 - это сборник прохождений java игр. "
                                      "© 2014-2015 Kestrune. Все права защищены.");
    // A text box's labels too, whatever has the focus as the dialog opens: the heading of
    // Благодарности is read whole, though the focus starts on its button.
    QTest::newRow("version history") << "TForm3" << QStringLiteral("История версий");
    // Label6 and Label9 joined, the same words that everyControlIsNamedForAScreenReader expects as
    // the memo's name.
    QTest::newRow("acknowledgements") << "TForm5"
                                      << QStringLiteral("Мы благодарим следующих людей за помощь в сборе базы:");
}

// Every text a dialog shows is read when it opens, in reading order, short ones and the labels
// of its controls too: they are the dialog's description, and none of them is left for a screen
// reader to pick by its length.
void DialogsTest::openingADialogReadsAllItsTexts()
{
    QFETCH(QString, dialog);
    QFETCH(QString, description);
    vcl::TForm *form = Dialog(dialog);
    WhileShown(form, [form, description] {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(form);
        QCOMPARE(accessible->text(QAccessible::Description), description);
        // Each label must also have at least one accessible relation, so that none stands as a
        // loose text beside the description. The message gives the text of the label that has
        // none.
        for (QLabel *label : form->findChildren<QLabel *>())
            QVERIFY2(!QAccessible::queryAccessibleInterface(label)->relations().isEmpty(), qPrintable(label->text()));
    });
}

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
