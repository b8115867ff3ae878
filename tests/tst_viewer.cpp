// The walkthrough viewer: what a click on a line shows, and what it refuses to open.
#include "Catalogue.h"
#include "Child.h"
#include "Modal.h"
#include "ProgramTest.h"

#include "vcl/TextCodec.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QStandardPaths>

#include <QScrollBar>
#include <QtTest>
#include <cstdio>

#include <dirent.h>
#include <dlfcn.h>
#include <functional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Clicks line n as a user would.
void ClickLine(int line)
{
    const QRect rect = Form1->ListBox1->visualRect(Form1->ListBox1->model()->index(line, 0));
    QTest::mouseClick(Form1->ListBox1->viewport(), Qt::LeftButton, {}, rect.center());
}

int LineOf(const QString &name)
{
    return int(Form1->ListBox1->Items().indexOf(name));
}

[[nodiscard]] bool Socket(const QByteArray &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

const char *const ChildCase = "KESTRUNE_VIEWER_CHILD";

// A UTF-8 walkthrough of about the given size, all of it the same line.
const QString ProseLine = QStringLiteral("Глава: идите налево, возьмите ключ и откройте дверь");
QByteArray LargeWalkthrough(qint64 bytes, const QString &each)
{
    const QByteArray line = (each + QLatin1Char('\n')).toUtf8();
    QByteArray text;
    text.reserve(qsizetype(bytes + line.size()));
    while (text.size() < bytes)
        text += line;
    return text;
}

// A child with the real bridge of a screen reader: an X display and a session bus with the
// accessibility bus on it, started first, as a desktop session does. False where the tools are
// missing.
bool ScreenReaderBridge(ChildOptions &options)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("dbus-send")).isEmpty())
        return false;
    // An X server and a runtime folder of its own, so that tests run side by side never share
    // an accessibility bus: xvfb-run -a picks a display before the server takes it, and the
    // accessibility bus, which the session bus starts with its own environment, makes its
    // socket in the runtime folder (or at one place in the home folder).
    options.wrapper = QStringList{QStringLiteral("dbus-run-session"), QStringLiteral("--"), QStringLiteral("sh"),
        QStringLiteral("-c"),
        QStringLiteral("XDG_RUNTIME_DIR=$(mktemp -d) || exit 9; export XDG_RUNTIME_DIR; d=$XDG_RUNTIME_DIR/display; "
                       "Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>\"$d\" >/dev/null 2>&1 & "
                       "while [ ! -s \"$d\" ]; do sleep 0.1; done; DISPLAY=:$(cat \"$d\"); export DISPLAY; "
                       "dbus-update-activation-environment XDG_RUNTIME_DIR DISPLAY || exit 9; "
                       "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                       "org.a11y.Bus.GetAddress >/dev/null || exit 9; exec \"$@\""),
        QStringLiteral("sh")};
    options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    options.environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return true;
}

// Asks the program's own viewer over the accessibility bus, as another program on it would,
// and prints what came back: "answered" and its first argument's summary, or "no answer".
void AskTheViewer(const QString &method, const QList<QVariant> &arguments)
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    QDBusConnection client = QDBusConnection::connectToBus(reply.arguments().value(0).toString(),
        QStringLiteral("another program"));
    const QString path = QStringLiteral("/org/a11y/atspi/accessible/%1")
                             .arg(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(Form1->Memo1)));
    QDBusMessage call = QDBusMessage::createMethodCall(QDBusConnection(QStringLiteral("a11y")).baseService(), path,
        QStringLiteral("org.a11y.atspi.Text"), method);
    call.setArguments(arguments);
    // The answer comes from this process's own event loop: the call must not block it.
    QDBusPendingCallWatcher watcher(client.asyncCall(call, 120000));
    if (!QTest::qWaitFor([&] { return watcher.isFinished(); }, 60000)) {
        std::printf("no answer\n");
        return;
    }
    const QDBusMessage answer = watcher.reply();
    if (answer.type() != QDBusMessage::ReplyMessage) {
        std::printf("error %s\n", qPrintable(answer.errorMessage()));
        return;
    }
    const QVariant first = answer.arguments().value(0);
    if (first.metaType() == QMetaType::fromType<QString>()) {
        std::printf("answered %lld characters\n", qlonglong(first.toString().size()));
        return;
    }
    // A range's extents: held, where the range is short, to its characters' own.
    const int start = arguments.value(0).toInt(), end = arguments.value(1).toInt();
    if (end - start > 5000) {
        std::printf("answered\n");
        return;
    }
    // Four integers: x, y, width and height.
    const QList<QVariant> place = answer.arguments();
    const QRect extents(place.value(0).toInt(), place.value(1).toInt(), place.value(2).toInt(), place.value(3).toInt());
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(Form1->Memo1)->textInterface();
    QRect characters;
    for (int i = start; i <= end; ++i)
        characters |= text->characterRect(i);
    if (extents == characters && extents.isValid())
        std::printf("answered as its characters\n");
    else
        std::printf("answered otherwise than its characters: %d,%d %dx%d against %d,%d %dx%d\n", extents.x(),
            extents.y(), extents.width(), extents.height(), characters.x(), characters.y(), characters.width(),
            characters.height());
}

// The program started in a child and its main window shown; none when the window never showed.
std::unique_ptr<vcl::TApplication> ShowProgram()
{
    auto application = StartProgram();
    Form1->show();
    if (!QTest::qWaitForWindowExposed(Form1))
        application.reset();
    return application;
}

// Limits the address space to what the process uses now and the given megabytes more.
void LimitAddressSpace(int megabytes)
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    statm.open(QIODevice::ReadOnly);
    const rlim_t used = statm.readAll().split(' ').value(0).toULongLong() * rlim_t(::getpagesize());
    const rlimit limit{used + (rlim_t(megabytes) << 20), used + (rlim_t(megabytes) << 20)};
    ::setrlimit(RLIMIT_AS, &limit);
}

} // namespace

class ViewerTest : public ProgramTest {
    Q_OBJECT

public:
    ViewerTest() : ProgramTest("files/", true) {}

private slots:
    void showsTheWalkthroughLineByLine_data();
    void showsTheWalkthroughLineByLine();
    void showsTheTextCentredFromTheFirstLine();
    void lineWithoutSpacesOpensPromptly();
    void wrapsAtWordsUnlessAWordIsTooLong_data();
    void wrapsAtWordsUnlessAWordIsTooLong();
    void keyThatKeepsTheSelectionDoesNotOpenAgain_data();
    void keyThatKeepsTheSelectionDoesNotOpenAgain();
    void keyboardSelectionOpensTheLine_data();
    void keyboardSelectionOpensTheLine();
    void draggingTheSelectionOpensTheLineItEndsOn_data();
    void draggingTheSelectionOpensTheLineItEndsOn();
    void fileThatGrowsWhileItIsReadEndsWithAWholeLine();
    void namesInEveryCodePageListAndOpen_data();
    void namesInEveryCodePageListAndOpen();
    void lineBeyondAThousandOpensItsOwnFile();
    void fileInTheCatalogueItselfOpensItself();
    void refusesWhatCannotBeOpenedAndKeepsTheText_data();
    void refusesWhatCannotBeOpenedAndKeepsTheText();
    void unreadableFileIsRefusedForAnOrdinaryUser();
    void fileTooBigForMemoryIsRefused();
    void textIsShownWholeOrRefusedUnderAMemoryLimit_data();
    void textIsShownWholeOrRefusedUnderAMemoryLimit();
    void zoomStepIsTakenOrRefusedUnderAMemoryLimit_data();
    void zoomStepIsTakenOrRefusedUnderAMemoryLimit();
    void fileOfTooManyLinesIsRefusedWhileItIsRead();
    void screenReaderRequestsAreAnsweredAtOnce_data();
    void screenReaderRequestsAreAnsweredAtOnce();
    void clickWithoutSelectionDoesNothing();
    void longWorkShowsTheBusyCursor();

public:
    static int RunChild(const QByteArray &which);
};

void ViewerTest::showsTheWalkthroughLineByLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("LF breaks") << QByteArray("one\ntwo\n") << QStringList{"one", "two"};
    QTest::newRow("CR LF is one break") << QByteArray("one\r\ntwo\r\n") << QStringList{"one", "two"};
    QTest::newRow("LF CR is two breaks") << QByteArray("one\n\rtwo") << QStringList{"one", "", "two"};
    QTest::newRow("a lone CR is a break") << QByteArray("one\rtwo\r") << QStringList{"one", "two"};
    QTest::newRow("a last line without a break is a line") << QByteArray("one\ntwo") << QStringList{"one", "two"};
    QTest::newRow("empty lines are kept") << QByteArray("\n\none\n\n") << QStringList{"", "", "one", ""};
    QTest::newRow("the text ends at a NUL") << QByteArray("one\ntw\0o\nthree", 14) << QStringList{"one", "tw"};
    QTest::newRow("a NUL first shows nothing") << QByteArray("\0one", 4) << QStringList();
    QTest::newRow("an empty file shows nothing") << QByteArray() << QStringList();
    QTest::newRow("Windows-1251 Russian")
        << QByteArray("\xCF\xF0\xEE\xF5\xEE\xE6\xE4\xE5\xED\xE8\xE5\r\n\xD3\xF0\xEE\xE2\xE5\xED\xFC 1")
        << QStringList{QStringLiteral("Прохождение"), QStringLiteral("Уровень 1")};
    QTest::newRow("UTF-8 Russian") << QStringLiteral("Прохождение\nУровень 1").toUtf8()
                                   << QStringList{QStringLiteral("Прохождение"), QStringLiteral("Уровень 1")};
    QTest::newRow("UTF-8 with a byte-order mark")
        << ("\xEF\xBB\xBF" + QStringLiteral("Ёлка\n").toUtf8()) << QStringList{QStringLiteral("Ёлка")};
    QTest::newRow("UTF-16LE with a byte-order mark") << QByteArray("\xFF\xFE\x01\x04\r\0\n\0"
                                                                   "a\0",
        10) << QStringList{QStringLiteral("Ё"), QStringLiteral("a")};
}

void ViewerTest::showsTheWalkthroughLineByLine()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/RPG/|files/RPG/before.txt=previous text"));
    QVERIFY(fixture.File("files/RPG/walk.txt", content));
    Form1->BitBtn2->click();
    ClickLine(LineOf("before.txt"));
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("previous text\n"));

    ClickLine(LineOf("walk.txt"));
    QStringList shown = Form1->Memo1->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(shown.takeLast(), QString()); // every line ends in a break
    if (lines.isEmpty())
        QCOMPARE(Form1->Memo1->toPlainText(), QString());
    else
        QCOMPARE(shown, lines);
}

void ViewerTest::showsTheTextCentredFromTheFirstLine()
{
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/RPG/"));
    QByteArray longText;
    for (int i = 0; i < 500; ++i)
        longText += "line " + QByteArray::number(i) + " of a long walkthrough that wraps " + QByteArray(60, 'w') + "\n";
    QVERIFY(fixture.File("files/RPG/long.txt", longText));
    QVERIFY(fixture.File("files/RPG/other.txt", longText));
    Form1->BitBtn2->click();
    ClickLine(0);
    Form1->Memo1->verticalScrollBar()->setValue(Form1->Memo1->verticalScrollBar()->maximum());
    ClickLine(1);
    QCOMPARE(Form1->Memo1->verticalScrollBar()->value(), 0);
    QCOMPARE(Form1->Memo1->Position(), 0);
    QCOMPARE(Form1->Memo1->alignment(), Qt::AlignHCenter);
    QVERIFY(Form1->Memo1->isReadOnly());
    // Long lines wrap at the box instead of scrolling sideways: the first line's end is on a
    // screen line below its start.
    const vcl::TText &text = Form1->Memo1->Text();
    QVERIFY(Form1->Memo1->CaretRect(text.LineEnd(0)).top() > Form1->Memo1->CaretRect(0).bottom());
    QCOMPARE(Form1->Memo1->horizontalScrollBar()->maximum(), 0);
    // The first screen line is drawn in the middle of the box.
    const QImage shown = Form1->Memo1->viewport()->grab().toImage();
    const QRect line = Form1->Memo1->CaretRect(0);
    const QRgb background = shown.pixel(0, 0);
    int left = shown.width(), right = -1;
    for (int y = line.top(); y <= line.bottom(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    QVERIFY(right > left);
    const qreal middle = Form1->Memo1->viewport()->width() / 2.0;
    QVERIFY2(qAbs((left + right) / 2.0 - middle) < 12, qPrintable(QStringLiteral("%1..%2").arg(left).arg(right)));
}

void ViewerTest::lineWithoutSpacesOpensPromptly()
{
    // Laid out at word boundaries, one such line takes minutes.
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/RPG/|files/RPG/prose.txt=short words wrap at spaces"));
    QVERIFY(fixture.File("files/RPG/blob.txt", QByteArray(1 << 20, 'x')));
    Form1->BitBtn2->click();
    {
        const Watchdog watchdog(10, "a 1 MB line without spaces");
        ClickLine(LineOf("blob.txt"));
    }
    QCOMPARE(Form1->Memo1->Text().Line(0).size(), 1 << 20);
    QVERIFY(Form1->Memo1->WrapsAnywhere());
    ClickLine(LineOf("prose.txt"));
    QVERIFY(!Form1->Memo1->WrapsAnywhere());
}

void ViewerTest::wrapsAtWordsUnlessAWordIsTooLong_data()
{
    // The limit is a thousand characters without a break.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("anywhere");
    const QByteArray word(1000, 'x');
    QTest::newRow("ordinary long words") << QByteArray("Достопримечательности Высокопревосходительство "
                                                       "человеконенавистничество")
                                                .repeated(20)
                                         << false;
    QTest::newRow("a word of exactly the limit") << "before " + word + " after" << false;
    QTest::newRow("a word one character over the limit") << "before " + word + "x after" << true;
    QTest::newRow("over the limit after ordinary lines") << "short words\nmore words\n" + word + "x" << true;
    QTest::newRow("a tab is a break") << word + '\t' + word << false;
    QTest::newRow("a line's end is a break") << word + '\n' + word << false;
    QTest::newRow("a space is a break") << word + ' ' + word << false;
}

void ViewerTest::wrapsAtWordsUnlessAWordIsTooLong()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, anywhere);
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/RPG/|files/RPG/one.txt"));
    QVERIFY(fixture.File("files/RPG/one.txt", text));
    Form1->BitBtn2->click();
    ClickLine(0);
    QCOMPARE(Form1->Memo1->toPlainText(), QString::fromUtf8(text) + QLatin1Char('\n'));
    QCOMPARE(Form1->Memo1->WrapsAnywhere(), anywhere);
}

void ViewerTest::keyThatKeepsTheSelectionDoesNotOpenAgain_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::newRow("Down on the last line") << 2 << int(Qt::Key_Down);
    QTest::newRow("End on the last line") << 2 << int(Qt::Key_End);
    QTest::newRow("Up on the first line") << 0 << int(Qt::Key_Up);
    QTest::newRow("Home on the first line") << 0 << int(Qt::Key_Home);
    QTest::newRow("Page Up on the first line") << 0 << int(Qt::Key_PageUp);
}

void ViewerTest::keyThatKeepsTheSelectionDoesNotOpenAgain()
{
    QFETCH(int, start);
    QFETCH(int, key);
    CatalogueFixture fixture;
    QVERIFY(
        BuildTree(fixture, "files/|files/RPG/|files/RPG/a1.txt=first|files/RPG/a2.txt=second|files/RPG/a3.txt=third"));
    Form1->BitBtn2->click();
    ClickLine(start);
    const QString shown = Form1->Memo1->toPlainText();
    // Opened again, the line would show what its file holds now.
    QVERIFY(fixture.File("files/" + Form1->PathOf(start), "changed"));
    Form1->ListBox1->setFocus();
    QTest::keyClick(Form1->ListBox1, Qt::Key(key));
    QCOMPARE(Form1->ListBox1->ItemIndex(), start);
    QCOMPARE(Form1->Memo1->toPlainText(), shown);
}

void ViewerTest::keyboardSelectionOpensTheLine_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Down") << 0 << int(Qt::Key_Down) << "second";
    QTest::newRow("Up") << 1 << int(Qt::Key_Up) << "first";
    QTest::newRow("End") << 0 << int(Qt::Key_End) << "third";
    QTest::newRow("Home") << 2 << int(Qt::Key_Home) << "first";
    QTest::newRow("PgDn") << 0 << int(Qt::Key_PageDown) << "third";
}

void ViewerTest::keyboardSelectionOpensTheLine()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(QString, shown);
    CatalogueFixture fixture;
    QVERIFY(
        BuildTree(fixture, "files/|files/RPG/|files/RPG/a1.txt=first|files/RPG/a2.txt=second|files/RPG/a3.txt=third"));
    Form1->BitBtn2->click();
    ClickLine(start);
    Form1->ListBox1->setFocus();
    QTest::keyClick(Form1->ListBox1, Qt::Key(key));
    QCOMPARE(Form1->Memo1->toPlainText(), shown + QLatin1Char('\n'));
}

void ViewerTest::draggingTheSelectionOpensTheLineItEndsOn_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("shown");
    QTest::newRow("down two lines") << 0 << 2 << "third";
    QTest::newRow("up one line") << 2 << 1 << "second";
    QTest::newRow("away and back to the line pressed") << 1 << 1 << "second";
}

void ViewerTest::draggingTheSelectionOpensTheLineItEndsOn()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, shown);
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture,
        "files/|files/RPG/|files/RPG/a1.txt=first|files/RPG/a2.txt=second|files/RPG/a3.txt=third|files/Top.txt=top"));
    Form1->BitBtn2->click();
    ClickLine(LineOf("Top.txt"));
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("top\n"));
    QCOMPARE(Form1->ListBox1->Items(), (QStringList{"a1.txt", "a2.txt", "a3.txt", "Top.txt"}));
    const auto centre = [](int line) {
        return Form1->ListBox1->visualRect(Form1->ListBox1->model()->index(line, 0)).center();
    };
    QWidget *viewport = Form1->ListBox1->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, centre(from));
    const auto move = [viewport](QPoint to) {
        QMouseEvent event(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &event);
    };
    move(centre(from == 0 ? 1 : 0));
    move(centre(to));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, centre(to));
    QCOMPARE(Form1->ListBox1->ItemIndex(), to);
    QCOMPARE(Form1->Memo1->toPlainText(), shown + QLatin1Char('\n'));
}

// A view of the program's own memory map grows as the program allocates for it: the text is
// what one read to its end gave, not cut where an earlier read had ended.
void ViewerTest::fileThatGrowsWhileItIsReadEndsWithAWholeLine()
{
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/RPG/"));
    QVERIFY(fixture.Link("files/RPG/smaps", "/proc/self/smaps"));
    Form1->BitBtn2->click();
    ClickLine(LineOf("smaps"));
    const QString text = Form1->Memo1->toPlainText();
    const QStringList lines = text.split(QLatin1Char('\n'));
    QVERIFY(lines.size() > 100);
    QCOMPARE(lines.last(), QString());
    // Every mapping ends with its flags.
    QVERIFY2(lines.at(lines.size() - 2).startsWith(QLatin1String("VmFlags:")), qPrintable(lines.at(lines.size() - 2)));
}

void ViewerTest::namesInEveryCodePageListAndOpen_data()
{
    QTest::addColumn<QByteArray>("codec"); // of the section's name, the file's name and its text
    QTest::newRow("UTF-8") << QByteArray("UTF-8");
    QTest::newRow("Windows-1251") << QByteArray("windows-1251");
    QTest::newRow("KOI8-R") << QByteArray("KOI8-R");
    QTest::newRow("CP866") << QByteArray("IBM866");
    QTest::newRow("ISO-8859-5") << QByteArray("ISO-8859-5");
}

// A name in any of the code pages is listed readably, keeps the bytes that open its file, and
// the file's text reads in its own code page too.
void ViewerTest::namesInEveryCodePageListAndOpen()
{
    QFETCH(QByteArray, codec);
    QStringEncoder encoder(codec.constData());
    const QByteArray section = encoder.encode(QStringLiteral("Ролевые игры"));
    const QByteArray name = encoder.encode(QStringLiteral("Тайна старого маяка.txt"));
    const QByteArray text = encoder.encode(QStringLiteral("Поднимитесь на маяк и зажгите огонь."));
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/" + section + "/"));
    QVERIFY(fixture.File("files/" + section + "/" + name, text));
    Form1->BitBtn2->click();
    QCOMPARE(Form1->ListBox1->Items(), QStringList{QStringLiteral("Тайна старого маяка.txt")});
    QCOMPARE(Form1->PathOf(0), section + "//" + name);
    ClickLine(0);
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("Поднимитесь на маяк и зажгите огонь.\n"));
}

void ViewerTest::lineBeyondAThousandOpensItsOwnFile()
{
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/Big/"));
    for (int i = 0; i < 1200; ++i) {
        const QByteArray name = "w" + QByteArray::number(i).rightJustified(4, '0') + ".txt";
        QVERIFY(fixture.File("files/Big/" + name, name));
    }
    Form1->BitBtn2->click();
    Form1->ListBox1->scrollToBottom();
    Form1->ListBox1->SetItemIndex(1150);
    Form1->ListBox1->scrollTo(Form1->ListBox1->currentIndex());
    ClickLine(1150);
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("w1150.txt\n"));
}

void ViewerTest::fileInTheCatalogueItselfOpensItself()
{
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/Top.txt=top|files/Zed/|files/Zed/inner.txt=inner"));
    Form1->BitBtn2->click();
    QCOMPARE(Form1->ListBox1->Items(), (QStringList{"Top.txt", "inner.txt"}));
    ClickLine(0);
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("top\n"));
    ClickLine(1);
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("inner\n"));
}

void ViewerTest::refusesWhatCannotBeOpenedAndKeepsTheText_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("a file gone since the scan") << QByteArray("gone.txt") << "Cannot open file files/RPG//gone.txt.";
    QTest::newRow("a folder inside a section") << QByteArray("Folder") << "Cannot open file files/RPG//Folder.";
    QTest::newRow("a FIFO, which would block a plain open")
        << QByteArray("fifo") << "Cannot open file files/RPG//fifo.";
    QTest::newRow("a link to a device") << QByteArray("null") << "Cannot open file files/RPG//null.";
    QTest::newRow("a link to an endless device") << QByteArray("zero") << "Cannot open file files/RPG//zero.";
    QTest::newRow("a socket") << QByteArray("sock") << "Cannot open file files/RPG//sock.";
    QTest::newRow("a name with markup is shown literally")
        << QByteArray("<b>x<b>.txt") << "Cannot open file files/RPG//<b>x<b>.txt.";
    QTest::newRow("a Windows-1251 name is shown readably")
        << QByteArray("\xC8\xE3\xF0\xE0") << "Cannot open file files/RPG//Игра.";
}

void ViewerTest::refusesWhatCannotBeOpenedAndKeepsTheText()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, message);
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture,
        "files/|files/RPG/|files/RPG/aaa.txt=kept|files/RPG/Folder/|files/RPG/gone.txt|files/RPG/<b>x<b>.txt|files/RPG/"
        "\xC8\xE3\xF0\xE0"));
    QVERIFY(fixture.Fifo("files/RPG/fifo"));
    QVERIFY(fixture.Link("files/RPG/null", "/dev/null"));
    QVERIFY(fixture.Link("files/RPG/zero", "/dev/zero"));
    QVERIFY(Socket("files/RPG/sock"));
    Form1->BitBtn2->click();
    ClickLine(LineOf("aaa.txt"));
    QVERIFY(fixture.Remove("files/RPG/gone.txt"));
    QVERIFY(fixture.Remove("files/RPG/<b>x<b>.txt"));
    QVERIFY(fixture.Remove("files/RPG/\xC8\xE3\xF0\xE0"));

    BoxCatcher catcher;
    {
        const Watchdog watchdog(10, QTest::currentDataTag());
        ClickLine(int(Form1->ListBox1->Items().indexOf(vcl::DecodeName(name))));
    }
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes[0].text, message);
    QCOMPARE(catcher.boxes[0].title, QStringLiteral("Kestrune Solutions"));
    QCOMPARE(catcher.boxes[0].icon, QMessageBox::Critical);
    QVERIFY(catcher.boxes[0].plainText);
    QVERIFY(catcher.boxes[0].readAsAlert);
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("kept\n"));
    // The program goes on: the next line opens.
    ClickLine(LineOf("aaa.txt"));
    QCOMPARE(catcher.boxes.size(), 1);
}

void ViewerTest::zoomStepIsTakenOrRefusedUnderAMemoryLimit_data()
{
    QTest::addColumn<QByteArray>("which");
    QTest::addColumn<QString>("expected");
    const QString taken = QStringLiteral("zoom 110 100 90\nviewer whole");
    // A step lays out again only the lines on screen: what it needs does not grow with the
    // text. Laying out every line, as the toolkit would, takes about 96 MB for 300,000 short
    // lines; an estimate that grew with the lines would refuse the first two rows.
    QTest::newRow("300,000 short lines, 16 MB left: taken") << QByteArray("zoom 300000 short 16") << taken;
    QTest::newRow("200,000 lines of prose, 16 MB left: taken") << QByteArray("zoom 200000 prose 16") << taken;
    QTest::newRow("300,000 short lines, 512 MB left: taken") << QByteArray("zoom 300000 short 512") << taken;
    QTest::newRow("a short text, 16 MB left: taken") << QByteArray("zoom 2000 prose 16") << taken;
    // The screen's lines laid out again are what the step needs: a line of a megabyte on screen
    // is laid out in what the one before it held.
    QTest::newRow("a line of a megabyte, 16 MB left: taken") << QByteArray("zoom 1 long 16") << taken;
}

// A zoom step lays the screen out anew inside the toolkit, which ends the program when an
// allocation fails there: a step either fits, or is refused with the error box and the text
// kept as it was.
void ViewerTest::zoomStepIsTakenOrRefusedUnderAMemoryLimit()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves more address space than the limit this case sets");
#else
    QFETCH(QByteArray, which);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromUtf8(RunAgain(ChildCase, which.constData(), false)).trimmed(), expected);
#endif
}

// One case in a child process, as a user without root's rights or with little memory. Prints
// the error boxes it saw and the viewer's text afterwards.
int ViewerTest::RunChild(const QByteArray &which)
{
    CatalogueFixture fixture;
    if (!BuildTree(fixture, "files/|files/RPG/|files/RPG/aaa.txt=kept|files/RPG/locked.txt=secret"))
        return 3;
    if (which == "unreadable") {
        ::chmod("files/RPG/locked.txt", 0);
    }
    qint64 lines = 0; // of a large walkthrough, each of them the same
    const QString kind = which.startsWith("zoom ") ? QString::fromLatin1(which.split(' ').value(2))
        : which.contains(" long")                  ? QStringLiteral("long")
                                                   : QString();
    const QString line = which.endsWith(" empty lines") ? QString()
        : kind == u"short"                              ? QStringLiteral("ab")
        : kind == u"long" ? (ProseLine + QLatin1Char(' ')).repeated((1 << 20) / (ProseLine.size() + 1)) // a megabyte
                          : ProseLine;
    if (which.startsWith("zoom ")) {
        // "zoom <lines> <short|prose|long> <megabytes left>": the text opens with no limit,
        // then the viewer zooms in and out under one.
        const QByteArray text = LargeWalkthrough(which.split(' ').value(1).toLongLong() * (line.toUtf8().size() + 1),
            line);
        if (!fixture.File("files/RPG/locked.txt", text))
            return 3;
        const auto application = ShowProgram();
        if (!application)
            return 4;
        ClickLine(1);
        const qsizetype shownLines = Form1->Memo1->Text().LineCount();
        LimitAddressSpace(which.split(' ').value(3).toInt());
        BoxCatcher catcher;
        QStringList zooms;
        for (void (vcl::TMemo::*step)() : {&vcl::TMemo::ZoomIn, &vcl::TMemo::ZoomOut, &vcl::TMemo::ZoomOut}) {
            (Form1->Memo1->*step)();
            Form1->Memo1->viewport()->repaint();
            zooms << QString::number(Form1->Memo1->Zoom());
        }
        for (const ShownBox &box : std::as_const(catcher.boxes))
            std::printf("box %s\n", box.text.toUtf8().constData());
        std::printf("zoom %s\n", qPrintable(zooms.join(QLatin1Char(' '))));
        std::printf("viewer %s\n", Form1->Memo1->Text().LineCount() == shownLines ? "whole" : "changed");
        return 0;
    }
    if (which == "breaks") {
        // 96 MB of line breaks: 192 MB of text and 768 MB of line starts, with 512 MB left.
        QFile file(QStringLiteral("files/RPG/locked.txt"));
        if (!file.open(QIODevice::WriteOnly))
            return 3;
        const QByteArray breaks(1 << 20, '\n');
        for (int i = 0; i < 96; ++i)
            file.write(breaks);
        file.close();
        const auto application = ShowProgram();
        if (!application)
            return 4;
        ClickLine(0);
        const auto bytesRead = [] {
            QFile io(QStringLiteral("/proc/self/io"));
            io.open(QIODevice::ReadOnly);
            for (const QByteArray &line : io.readAll().split('\n'))
                if (line.startsWith("rchar: "))
                    return line.mid(7).toLongLong();
            return qlonglong(-1);
        };
        LimitAddressSpace(512);
        BoxCatcher catcher;
        const qlonglong before = bytesRead();
        ClickLine(1);
        const qlonglong read = bytesRead() - before;
        for (const ShownBox &box : std::as_const(catcher.boxes))
            std::printf("box %s\n", box.text.toUtf8().constData());
        std::printf("viewer %s\n", Form1->Memo1->toPlainText().toUtf8().constData());
        std::printf("%s\n", read >= 0 && read < (qlonglong(96) << 20) ? "read in part" : "read whole");
        return 0;
    }
    if (which.startsWith("ask ")) {
        // "ask <extents|text> <lines|line>": a request of another program on the accessibility
        // bus, on 200,000 lines of prose or one line of a megabyte.
        const QList<QByteArray> words = which.split(' ');
        const QByteArray text = words.value(2) == "line" ? (line + QLatin1Char(' ')).repeated(1 << 20 / 52).toUtf8()
                                                         : LargeWalkthrough(200000 * 52, line);
        if (!fixture.File("files/RPG/locked.txt", text))
            return 3;
        const auto application = ShowProgram();
        if (!application || !QTest::qWaitFor([] { return QAccessible::isActive(); }, 30000))
            return 4;
        ClickLine(1);
        Form1->Memo1->viewport()->repaint();
        if (words.value(1) == "extents")
            AskTheViewer(QStringLiteral("GetRangeExtents"), {0, INT_MAX, 0u});
        else if (words.value(1) == "range")
            AskTheViewer(QStringLiteral("GetRangeExtents"), {int(text.size() / 4), int(text.size() / 4) + 100000, 0u});
        else if (words.value(1) == "screen") // from the first screen line to the fifth, and a letter
            AskTheViewer(QStringLiteral("GetRangeExtents"), {3, 260, 0u});
        else
            AskTheViewer(QStringLiteral("GetText"), {0, -1});
        return 0;
    }
    if (which.startsWith("memory ")) {
        const QByteArray text = LargeWalkthrough(which.split(' ').value(1).toLongLong() << 20, line);
        lines = text.count('\n');
        if (!fixture.File("files/RPG/locked.txt", text))
            return 3;
    }
    const auto application = ShowProgram();
    if (!application)
        return 4;
    // A screen reader's bridge comes up once it has reached the accessibility bus.
    if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")
        && !QTest::qWaitFor([] { return QAccessible::isActive(); }, 30000))
        std::printf("bridge off\n");
    ClickLine(0);
    if (which == "too big") {
        // Its text needs twice its size: more than the limit leaves.
        if (!fixture.File("files/RPG/locked.txt", QByteArray(64 << 20, 'x')))
            return 3;
        LimitAddressSpace(64);
    } else if (lines > 0) {
        // "memory <megabytes>[ empty lines| long][ left <megabytes>]": 64 MB left unless given;
        // long: lines of a megabyte.
        const QList<QByteArray> words = which.split(' ');
        const qsizetype left = words.indexOf("left");
        LimitAddressSpace(left > 0 ? words.value(left + 1).toInt() : 64);
    }
    BoxCatcher catcher;
    ClickLine(1);
    if (QAccessible::isActive())
        std::printf("bridge on\n");
    if (kind == u"long" && lines > 0) {
        // To the end of the last long line, and back up a page, under the same limit.
        QTest::keyClick(Form1->Memo1, Qt::Key_End, Qt::ControlModifier);
        Form1->Memo1->viewport()->repaint();
        QTest::keyClick(Form1->Memo1, Qt::Key_PageUp);
        Form1->Memo1->viewport()->repaint();
        if (Form1->Memo1->Position() > 0 && Form1->Memo1->Shown().End() > Form1->Memo1->Text().Size() - (1 << 20))
            std::printf("viewer at the end\n");
    }
    for (const ShownBox &box : std::as_const(catcher.boxes))
        std::printf("box %s\n", box.text.toUtf8().constData());
    // Copying a large text out of the viewer could itself fail: its shape tells enough.
    const vcl::TText &shown = Form1->Memo1->Text();
    if (lines > 0 && shown.LineCount() == lines + 1 && shown.Size() == lines * (line.size() + 1)
        && shown.Line(shown.LineCount() - 2) == line)
        std::printf("viewer whole\n");
    else if (shown.Size() < 100)
        std::printf("viewer %s\n", Form1->Memo1->toPlainText().toUtf8().constData());
    else
        std::printf("viewer other, %lld characters\n", qlonglong(shown.Size()));
    return 0;
}

void ViewerTest::unreadableFileIsRefusedForAnOrdinaryUser()
{
    QCOMPARE(QString::fromUtf8(RunAgain(ChildCase, "unreadable", true)),
        QStringLiteral("box Cannot open file files/RPG//locked.txt.\nviewer kept\n\n"));
}

void ViewerTest::fileTooBigForMemoryIsRefused()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves more address space than the limit this case sets");
#else
    QCOMPARE(QString::fromUtf8(RunAgain(ChildCase, "too big", false)),
        QStringLiteral("box Cannot open file files/RPG//locked.txt.\nviewer kept\n\n"));
#endif
}

void ViewerTest::textIsShownWholeOrRefusedUnderAMemoryLimit_data()
{
    QTest::addColumn<int>("megabytes");
    QTest::addColumn<bool>("screenReader");
    QTest::addColumn<QByteArray>("shape");
    QTest::addColumn<QString>("outcome"); // "shown", "refused", or either
    for (const int megabytes : {1, 9, 12, 15, 16, 20, 24, 31, 40})
        QTest::addRow("%d MB, 64 MB of address space left", megabytes)
            << megabytes << false << QByteArray() << QString();
    for (const int megabytes : {1, 9, 16, 24})
        QTest::addRow("%d MB, 64 MB left, with a screen reader's bridge", megabytes)
            << megabytes << true << QByteArray() << QString();
    QTest::addRow("1 MB of empty lines, 64 MB left") << 1 << false << QByteArray(" empty lines") << QString();
    // The estimate on both sides of what an open was measured to need (2026-12-18): reading
    // and decoding 10 MB of prose in one pass needs about 29 MB (41 MB when the file's bytes
    // were held beside the text), after which the viewer holds the text and 8 bytes a line;
    // 1 MB of empty lines (a million lines) about 27 MB. The toolkit's own box needed 57 and
    // 225 MB for the same texts and was refused below 95 and 275.
    QTest::addRow("10 MB of prose, 24 MB left: refused") << 10 << false << QByteArray(" left 24") << "refused";
    QTest::addRow("10 MB of prose, 36 MB left: shown, read in one pass")
        << 10 << false << QByteArray(" left 36") << "shown";
    QTest::addRow("10 MB of prose, 48 MB left: shown") << 10 << false << QByteArray(" left 48") << "shown";
    QTest::addRow("1 MB of empty lines, 20 MB left: refused")
        << 1 << false << QByteArray(" left 20 empty lines") << "refused";
    QTest::addRow("1 MB of empty lines, 40 MB left: shown")
        << 1 << false << QByteArray(" left 40 empty lines") << "shown";
    // A line of a megabyte is laid out a piece at a time, as far as it is shown: 8 of them
    // open, and Ctrl+End reaches the end of the last, with 40 MB left. Laid out whole, as the
    // toolkit lays out a paragraph, one such line took 38 MB.
    QTest::addRow("8 lines of a megabyte, 40 MB left: shown, and the end reached")
        << 8 << false << QByteArray(" long left 40") << "shown at the end";
}

// The text is made ready before the viewer is touched: under any limit a walkthrough is shown
// whole, or refused with the open error and the previous text kept; never a crash.
void ViewerTest::textIsShownWholeOrRefusedUnderAMemoryLimit()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves more address space than the limit this case sets");
#else
    QFETCH(int, megabytes);
    QFETCH(bool, screenReader);
    QFETCH(QByteArray, shape);
    QFETCH(QString, outcome);
    ChildOptions options;
    if (screenReader) {
        if (!ScreenReaderBridge(options))
            QSKIP("needs Xvfb, dbus-run-session and dbus-send");
    }
    // What the child reports, without what the accessibility services print.
    QStringList report;
    const QString output = QString::fromUtf8(
        RunAgain(ChildCase, ("memory " + QByteArray::number(megabytes) + shape).constData(), options));
    for (const QString &line : output.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("bridge ")) || line.startsWith(QLatin1String("box "))
            || line.startsWith(QLatin1String("viewer ")))
            report << line;
    if (screenReader)
        QCOMPARE(report.value(0), QStringLiteral("bridge on"));
    const QString shown = report.mid(screenReader ? 1 : 0).join(QLatin1Char('\n'));
    const bool atEnd = shown == QLatin1String("viewer at the end\nviewer whole");
    const bool whole = shown == QLatin1String("viewer whole") || atEnd;
    const bool refused = shown == QLatin1String("box Cannot open file files/RPG//locked.txt.\nviewer kept");
    QVERIFY2(whole || refused, qPrintable(output));
    if (!outcome.isEmpty())
        QVERIFY2(outcome == QLatin1String("shown at the end") ? atEnd
                : outcome == QLatin1String("shown")           ? whole
                                                              : refused,
            qPrintable(output));
#endif
}

// A file of more lines than the memory left can hold where they start is refused while it is
// read, as soon as that is known: before the whole file is read and decoded.
void ViewerTest::fileOfTooManyLinesIsRefusedWhileItIsRead()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves more address space than the limit this case sets");
#else
    QCOMPARE(QString::fromUtf8(RunAgain(ChildCase, "breaks", false)),
        QStringLiteral("box Cannot open file files/RPG//locked.txt.\nviewer kept\n\nread in part\n"));
#endif
}

void ViewerTest::screenReaderRequestsAreAnsweredAtOnce_data()
{
    QTest::addColumn<QByteArray>("which");
    QTest::addColumn<QString>("expected");
    // The toolkit's bridge asks the place of every character of a range, the end included,
    // counting in an int: to 2^31-1 it never ended.
    QTest::newRow("the extents of 0 to 2^31-1, 200,000 lines") << QByteArray("ask extents lines") << "answered";
    QTest::newRow("the extents of 0 to 2^31-1, a line of a megabyte") << QByteArray("ask extents line") << "answered";
    QTest::newRow("the extents of 100,000 characters of a line of a megabyte")
        << QByteArray("ask range line") << "answered";
    QTest::newRow("the extents of a few screen lines, 200,000 lines")
        << QByteArray("ask screen lines") << "answered as its characters";
    QTest::newRow("the extents of a few screen lines, a line of a megabyte")
        << QByteArray("ask screen line") << "answered as its characters";
    // At most a megabyte's characters (2^20) in one answer.
    QTest::newRow("the whole text of 10 MB") << QByteArray("ask text lines") << "answered 1048576 characters";
}

// Another program on the accessibility bus asks the viewer for the extents of a range or for
// its whole text: the answer comes in time bounded by the screen, never the text's length.
void ViewerTest::screenReaderRequestsAreAnsweredAtOnce()
{
    QFETCH(QByteArray, which);
    QFETCH(QString, expected);
    ChildOptions options;
    if (!ScreenReaderBridge(options))
        QSKIP("needs Xvfb, dbus-run-session and dbus-send");
    QStringList answers;
    const QString output = QString::fromUtf8(RunAgain(ChildCase, which.constData(), options));
    for (const QString &line : output.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("answered")) || line.startsWith(QLatin1String("no answer"))
            || line.startsWith(QLatin1String("error")))
            answers << line;
    QVERIFY2(answers == QStringList{expected}, qPrintable(output));
}

void ViewerTest::clickWithoutSelectionDoesNothing()
{
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/RPG/|files/RPG/aaa.txt=text"));
    Form1->BitBtn2->click();
    Form1->Memo1->setPlainText(QStringLiteral("unchanged"));
    BoxCatcher catcher;
    Form1->ListBox1->SetItemIndex(-1);
    Form1->ListBox1Click();
    // An empty area of the list is no line.
    QTest::mouseClick(Form1->ListBox1->viewport(), Qt::LeftButton, {}, QPoint(10, 400));
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("unchanged"));
    QVERIFY(catcher.boxes.isEmpty());
}

namespace {
int CursorShape()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? int(cursor->shape()) : -1;
}

// Called with each folder the process lists, while set: the moment a slow file system would
// keep the program waiting.
std::function<void(const char *)> listing;
} // namespace

// Every listing of a folder in this test program passes here first.
extern "C" DIR *opendir(const char *name)
{
    static const auto next = reinterpret_cast<DIR *(*)(const char *)>(::dlsym(RTLD_NEXT, "opendir"));
    if (listing)
        listing(name);
    return next(name);
}

// The busy cursor shows while a scan or an open works, and is gone when it ends, an open error
// included, before the error box is shown.
void ViewerTest::longWorkShowsTheBusyCursor()
{
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/RPG/|files/RPG/aaa.txt=text|files/RPG/gone.txt"));
    QList<int> during;
    const QMetaObject::Connection scanned = connect(Form1->ListBox1->model(), &QAbstractItemModel::modelReset, this,
        [&] { during << CursorShape(); });
    const QMetaObject::Connection shown = connect(Form1->Memo1, &vcl::TMemo::TextChanged, this,
        [&] { during << CursorShape(); });
    QMap<QByteArray, int> listed; // folder → the cursor it was listed under
    listing = [&](const char *name) { listed.insert(name, CursorShape()); };
    Form1->BitBtn2->click();
    listing = nullptr;
    QVERIFY(!during.isEmpty());
    QCOMPARE(during.last(), int(Qt::WaitCursor));
    QCOMPARE(listed.value("files", -2), int(Qt::WaitCursor));
    QCOMPARE(listed.value("files//RPG", -2), int(Qt::WaitCursor));
    QCOMPARE(CursorShape(), -1);
    during.clear();
    ClickLine(LineOf("aaa.txt"));
    QVERIFY(!during.isEmpty());
    QCOMPARE(during.last(), int(Qt::WaitCursor));
    QCOMPARE(CursorShape(), -1);

    QVERIFY(fixture.Remove("files/RPG/gone.txt"));
    BoxCatcher catcher;
    ClickLine(LineOf("gone.txt"));
    QCOMPARE(catcher.boxes.size(), 1);
    QVERIFY(!catcher.boxes[0].underOverrideCursor);
    QCOMPARE(CursorShape(), -1);
    disconnect(scanned);
    disconnect(shown);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(ChildCase))
        return ViewerTest::RunChild(qgetenv(ChildCase));
    ViewerTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_viewer.moc"
