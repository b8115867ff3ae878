// The real program, run as a user would, with a test plugin answering its windows.
#include "Catalogue.h"
#include "Child.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Run {
    int status = -1;
    QStringList log;
    QByteArray errors;
};

// Inherited by whatever a run starts, so that a process it left behind is told from one that
// another suite, running beside this one, started.
QString TestMark()
{
    return QString::number(QCoreApplication::applicationPid());
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The descriptors above the standard three that a process this test starts inherits from it.
QList<int> Inheritable()
{
    QList<int> open;
    for (const QString &fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const int flags = ::fcntl(fd.toInt(), F_GETFD);
        if (fd.toInt() > 2 && flags != -1 && !(flags & FD_CLOEXEC))
            open << fd.toInt();
    }
    std::sort(open.begin(), open.end());
    return open;
}

// A headless weston whose display is "kestrune-test" in the runtime folder; true once it
// listens there. The process ends with the test.
bool StartCompositor(TestProcess &compositor, const QString &runtime)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    compositor.setProcessEnvironment(environment);
    compositor.setProcessChannelMode(QProcess::MergedChannels);
    compositor.start(QStringLiteral("weston"),
        {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=kestrune-test"),
            QStringLiteral("--idle-time=0")});
    return compositor.waitForStarted()
        && QTest::qWaitFor([&] { return QFile::exists(runtime + QStringLiteral("/kestrune-test")); }, 20000);
}

// environment: variables set, or removed where the value is empty.
Run RunProgram(const QString &script, const QStringList &wrapper = {}, const QMap<QString, QString> &environment = {})
{
    QTemporaryDir logDir;
    ::chmod(QFile::encodeName(logDir.path()).constData(), 0777); // also for a program run as nobody
    const QString logPath = logDir.filePath(QStringLiteral("log"));
    TestProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(KESTRUNE_TEST_PLUGINS));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("kestruneautoanswer"));
    env.insert(QStringLiteral("KESTRUNE_TEST_LOG"), logPath);
    env.insert(QStringLiteral("KESTRUNE_TEST_SCRIPT"), script);
    env.insert(QStringLiteral("KESTRUNE_TEST_MARK"), TestMark());
    for (auto it = environment.begin(); it != environment.end(); ++it) {
        if (it.value().isEmpty())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    process.setProcessEnvironment(env);
    if (wrapper.isEmpty())
        process.start(QStringLiteral(KESTRUNE_EXECUTABLE), {});
    else
        process.start(wrapper.first(), wrapper.mid(1) << QStringLiteral(KESTRUNE_EXECUTABLE));
    Run run;
    // A session that stops working waits for something that never comes (a script its plugin
    // never runs, a window never shown): it says so long before ctest's time limit.
    if (!process.WaitWhileWorking()) {
        qWarning("the program did no work for 30 s and was ended: %s", process.readAllStandardError().constData());
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.errors = process.readAllStandardError();
    QFile log(logPath);
    if (log.open(QIODevice::ReadOnly))
        run.log = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

// A whole session: search, clear, open a walkthrough, every dialog, exit.
const QString Session = QStringLiteral(
    "text:TForm1/Edit1/Рыцарь;click:TForm1/BitBtn1;click:TForm1/BitBtn2;select:1;"
    "trigger:N7;click:TForm2/Button1;trigger:N8;click:TForm3/Button1;trigger:N5;click:TForm4/Button1;"
    "trigger:N9;click:TForm5/Button1;select:0;trigger:N4");

const QByteArray SessionTree
    = "files/|files/RPG/|files/RPG/Рыцарь.txt=knight\r\n|files/RPG/Маяк.txt=lighthouse|files/Top.txt=top";

// The processes a run of this suite started that now run under one of these names.
QSet<QString> ProcessesNamed(const QStringList &names)
{
    const QByteArray mark = "KESTRUNE_TEST_MARK=" + TestMark().toLatin1();
    QSet<QString> found;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!comm.open(QIODevice::ReadOnly) || !names.contains(QString::fromUtf8(comm.readAll()).trimmed()))
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(mark))
            found << pid;
    }
    return found;
}

const QString MissingFolderBox = QStringLiteral("box Kestrune Solutions|0|Невозможно открыть папку files");

} // namespace

class ExecutableTest : public QObject {
    Q_OBJECT

private slots:
    void endsWithStatusZero_data();
    void endsWithStatusZero();
    void missingCatalogueShowsOnlyTheMessageAndEndsWithOne_data();
    void missingCatalogueShowsOnlyTheMessageAndEndsWithOne();
    void catalogueVanishingBeforeASearchEndsWithOne();
    void wholeSessionWritesNothing();
    void wholeSessionIsCleanUnderMemcheck();
    void startsWithoutWritingOrLeavingAProcess_data();
    void startsWithoutWritingOrLeavingAProcess();
    void startsWithoutLoadingPicturePlugins();
    void runsOnAWaylandCompositor();
    void windowsAreCentredFrameAndAll_data();
    void windowsAreCentredFrameAndAll();
    void everyControlStaysInReachOnASmallScreen_data();
    void everyControlStaysInReachOnASmallScreen();
    void windowStatesOnWaylandNeverEndTheProgram_data();
    void windowStatesOnWaylandNeverEndTheProgram();
    void withoutAWindowSystemSaysSoAndEndsWithOne_data();
    void withoutAWindowSystemSaysSoAndEndsWithOne();
    void closedStandardFilesAreOpenedOnNull_data();
    void startedProcessesGetTheUsersEnvironment_data();
    void startsWithoutMakingAnythingAnywhere_data();
    void startsWithoutMakingAnythingAnywhere();
    void startedProcessesGetTheUsersEnvironment();
    void closedStandardFilesAreOpenedOnNull();
};

void ExecutableTest::withoutAWindowSystemSaysSoAndEndsWithOne_data()
{
    QTest::addColumn<QString>("platform"); // empty: the toolkit's own choice
    QTest::addColumn<QString>("display");  // empty: none
    QTest::newRow("no display") << QString() << QString();
    QTest::newRow("a display that does not answer") << QString() << ":9999";
    QTest::newRow("a platform that is not there") << "nosuchplatform" << QString();
}

// Without a window system the toolkit would abort (status 134, a core file in the catalogue's
// folder): the program says what is missing in one line and ends with status 1, writing nothing.
void ExecutableTest::withoutAWindowSystemSaysSoAndEndsWithOne()
{
    QFETCH(QString, platform);
    QFETCH(QString, display);
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/RPG/|files/RPG/one.txt"));
    const QStringList before = QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const Run run = RunProgram(QString(), {},
        {{QStringLiteral("QT_QPA_PLATFORM"), platform}, {QStringLiteral("DISPLAY"), display},
            {QStringLiteral("WAYLAND_DISPLAY"), QString()}, {QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QString()}});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.errors.contains("Kestrune Solutions cannot start: no window system"), run.errors.constData());
    QVERIFY(run.log.isEmpty()); // no window ever showed
    QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

void ExecutableTest::endsWithStatusZero_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("through the exit command") << "trigger:N4";
    QTest::newRow("by closing the main window") << "close:TForm1";
    QTest::newRow("through the exit command after minimising") << "trigger:N3;trigger:N4";
}

void ExecutableTest::endsWithStatusZero()
{
    QFETCH(QString, script);
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/RPG/|files/RPG/one.txt"));
    const Run run = RunProgram(script);
    QCOMPARE(run.status, 0);
    QVERIFY2(run.log.contains(QStringLiteral("show TForm1")), qPrintable(run.log.join('\n')));
    QVERIFY2(!run.errors.contains("Sanitizer") && !run.errors.contains("runtime error"), run.errors.constData());
}

void ExecutableTest::missingCatalogueShowsOnlyTheMessageAndEndsWithOne_data()
{
    QTest::addColumn<QByteArray>("tree");
    QTest::newRow("no catalogue folder") << QByteArray();
    QTest::newRow("a plain file named files") << QByteArray("files=not a folder");
    QTest::newRow("files a dangling link") << QByteArray("link");
}

void ExecutableTest::missingCatalogueShowsOnlyTheMessageAndEndsWithOne()
{
    QFETCH(QByteArray, tree);
    CatalogueFixture fixture;
    if (tree == "link")
        QVERIFY(fixture.Link("files", "nowhere"));
    else
        QVERIFY(BuildTree(fixture, tree));
    const Run run = RunProgram(QString());
    QCOMPARE(run.status, 1);
    QCOMPARE(run.log, QStringList{MissingFolderBox});
    QVERIFY2(!run.errors.contains("Sanitizer") && !run.errors.contains("runtime error"), run.errors.constData());
}

void ExecutableTest::catalogueVanishingBeforeASearchEndsWithOne()
{
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/RPG/|files/RPG/one.txt"));
    const Run run = RunProgram(QStringLiteral("rmtree:files;click:TForm1/BitBtn1"));
    QCOMPARE(run.status, 1);
    QCOMPARE(run.log.first(), QStringLiteral("show TForm1"));
    QCOMPARE(run.log.last(), MissingFolderBox);
    QVERIFY2(!run.errors.contains("Sanitizer") && !run.errors.contains("runtime error"), run.errors.constData());
}

void ExecutableTest::wholeSessionWritesNothing()
{
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, SessionTree));
    const QByteArray before = Snapshot(".");
    const Run run = RunProgram(Session);
    QCOMPARE(run.status, 0);
    QVERIFY2(run.log.contains(QStringLiteral("step trigger:N4")), qPrintable(run.log.join('\n')));
    QVERIFY2(run.log.contains(QStringLiteral("show TForm5")), qPrintable(run.log.join('\n')));
    QVERIFY2(!run.log.join('\n').contains(QStringLiteral("box ")), qPrintable(run.log.join('\n')));
    QCOMPARE(Snapshot("."), before);
}

void ExecutableTest::wholeSessionIsCleanUnderMemcheck()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("valgrind cannot run a program built with AddressSanitizer");
#else
    if (QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty())
        QSKIP("valgrind is not installed");
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, SessionTree));
    const QString report = fixture.Path()
        + QStringLiteral("/../memcheck-%1.txt").arg(QCoreApplication::applicationPid());
    const Run run = RunProgram(Session,
        {QStringLiteral("valgrind"), QStringLiteral("--leak-check=full"), QStringLiteral("--show-leak-kinds=definite"),
            QStringLiteral("--num-callers=40"),
            QStringLiteral("--suppressions=" KESTRUNE_SOURCE_DIR "/tests/valgrind.supp"),
            QStringLiteral("--log-file=") + report});
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.remove();
    QCOMPARE(run.status, 0);
    QVERIFY2(!text.contains(QLatin1String("Invalid read")) && !text.contains(QLatin1String("Invalid write"))
            && !text.contains(QLatin1String("Invalid free")),
        qPrintable(text.right(4000)));
    // A leak whose allocation the program's own code made names one of its sources.
    for (const QString &record : text.split(QStringLiteral("==\n"))) {
        if (record.contains(QLatin1String("definitely lost in loss record")))
            QVERIFY2(!record.contains(QLatin1String(KESTRUNE_SOURCE_DIR "/src/")), qPrintable(record));
    }
    QVERIFY2(text.contains(QLatin1String("ERROR SUMMARY")), qPrintable(text.right(2000)));
#endif
}

void ExecutableTest::startsWithoutWritingOrLeavingAProcess_data()
{
    QTest::addColumn<bool>("display");
    QTest::addColumn<QString>("runtime"); // XDG_RUNTIME_DIR: none, a missing folder, an empty one
    for (const bool display : {false, true}) {
        const char *where = display ? "on an X display without a session bus" : "on the offscreen platform";
        QTest::addRow("%s, no runtime folder named", where) << display << QString();
        QTest::addRow("%s, a runtime folder that is missing", where) << display << QStringLiteral("missing");
        QTest::addRow("%s, an empty runtime folder", where) << display << QStringLiteral("empty");
    }
}

void ExecutableTest::startsWithoutWritingOrLeavingAProcess()
{
    QFETCH(bool, display);
    QFETCH(QString, runtime);
    QStringList wrapper;
    if (display) {
        if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
            QSKIP("needs xvfb-run");
        wrapper << QStringLiteral("xvfb-run") << QStringLiteral("-a");
    }
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/RPG/|files/RPG/one.txt=one"));
    QTemporaryDir home, temporary, runtimeParent;
    ::chmod(QFile::encodeName(runtimeParent.path()).constData(), 0700);
    QMap<QString, QString> environment{{QStringLiteral("HOME"), home.path()},
        {QStringLiteral("TMPDIR"), temporary.path()}, {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString()},
        {QStringLiteral("XDG_RUNTIME_DIR"), QString()}};
    if (runtime == QLatin1String("missing"))
        environment[QStringLiteral("XDG_RUNTIME_DIR")] = runtimeParent.filePath(QStringLiteral("missing"));
    else if (runtime == QLatin1String("empty"))
        environment[QStringLiteral("XDG_RUNTIME_DIR")] = runtimeParent.path();
    if (display)
        environment[QStringLiteral("QT_QPA_PLATFORM")] = QStringLiteral("xcb");
    const QStringList daemons{QStringLiteral("dbus-launch"), QStringLiteral("dbus-daemon")};
    const QSet<QString> before = ProcessesNamed(daemons);
    const auto rootEntries = [] {
        return QDir(QStringLiteral("/")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    };
    const QStringList rootBefore = rootEntries();
    const Run run = RunProgram(QStringLiteral("select:0;trigger:N4"), wrapper, environment);
    QCOMPARE(run.status, 0);
    QVERIFY2(run.log.contains(QStringLiteral("show TForm1")), qPrintable(run.log.join('\n')));
    QCOMPARE(rootEntries(), rootBefore); // Qt's last resort for a runtime folder is the root
    for (const QTemporaryDir *dir : {&home, &temporary, &runtimeParent}) {
        const QStringList left
            = QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QVERIFY2(left.isEmpty(), qPrintable(dir->path() + QLatin1String(": ") + left.join(QLatin1Char(' '))));
    }
    const QSet<QString> started = ProcessesNamed(daemons) - before;
    for (const QString &pid : started)
        ::kill(pid.toInt(), SIGTERM);
    QVERIFY2(started.isEmpty(), qPrintable(QStringList(started.begin(), started.end()).join(QLatin1Char(' '))));
    QVERIFY2(!run.errors.contains("QStandardPaths"), run.errors.constData());
}

void ExecutableTest::runsOnAWaylandCompositor()
{
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
        QSKIP("needs weston");
    QTemporaryDir runtime, home, temporary;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    TestProcess compositor;
    QVERIFY(StartCompositor(compositor, runtime.path()));
    const auto entries = [&runtime] {
        return QDir(runtime.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const QStringList runtimeBefore = entries();

    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/RPG/|files/RPG/one.txt=one"));
    const Run run = RunProgram(
        QStringLiteral("size:TForm1;select:0;trigger:N7;size:TForm2;click:TForm2/Button1;trigger:N4"), {},
        {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")},
            {QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("kestrune-test")},
            {QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()}, {QStringLiteral("HOME"), home.path()},
            {QStringLiteral("TMPDIR"), temporary.path()}, {QStringLiteral("DISPLAY"), QString()},
            {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString()}});
    QVERIFY2(compositor.state() == QProcess::Running, compositor.readAll().constData());
    if (run.errors.contains("Could not find the Qt platform plugin \"wayland\""))
        QSKIP("the toolkit's Wayland platform is not installed");
    QVERIFY2(run.status == 0, run.errors.right(3000).constData());
    // On the compositor itself, not through an X server, and at the layout's sizes.
    QVERIFY2(run.log.contains(QStringLiteral("size wayland 849x562")), qPrintable(run.log.join('\n') + run.errors));
    QVERIFY2(run.log.contains(QStringLiteral("show TForm2")), qPrintable(run.log.join('\n')));
    QVERIFY2(run.log.contains(QStringLiteral("size wayland 288x113")), qPrintable(run.log.join('\n')));
    QCOMPARE(entries(), runtimeBefore);
    for (const QTemporaryDir *dir : {&home, &temporary}) {
        const QStringList left
            = QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QVERIFY2(left.isEmpty(), qPrintable(dir->path() + QLatin1String(": ") + left.join(QLatin1Char(' '))));
    }
}

void ExecutableTest::windowsAreCentredFrameAndAll_data()
{
    QTest::addColumn<QByteArray>("tree");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("window"); // whose frame is measured
    QTest::addColumn<bool>("panel");     // a desktop panel keeps the top 40 px
    const QByteArray tree = "files/|files/RPG/|files/RPG/Folder/|files/RPG/one.txt=one";
    QTest::newRow("the main window") << tree << "frame:TForm1;trigger:N4"
                                     << "TForm1" << false;
    QTest::newRow("the About box") << tree << "trigger:N5;frame:TForm4;click:TForm4/Button1;trigger:N4"
                                   << "TForm4" << false;
    QTest::newRow("the error box") << tree << "select:0;trigger:N4"
                                   << "box" << false;
    QTest::newRow("the missing catalogue's message") << QByteArray("empty/") << QString() << "box" << false;
    // Centred on what the panel leaves free, as a user expects; Благодарности too.
    QTest::newRow("the main window, under a panel") << tree << "frame:TForm1;trigger:N4"
                                                    << "TForm1" << true;
    QTest::newRow("Благодарности, under a panel") << tree << "trigger:N9;frame:TForm5;click:TForm5/Button1;trigger:N4"
                                                  << "TForm5" << true;
    QTest::newRow("the missing catalogue's message, under a panel")
        << QByteArray("empty/") << QString() << "box" << true;
}

// Centred on the screen means the whole window, frame and all, where the window manager
// frames it: measured on the X server, under a window manager that is up before the program.
void ExecutableTest::windowsAreCentredFrameAndAll()
{
    QFETCH(QByteArray, tree);
    QFETCH(QString, script);
    QFETCH(QString, window);
    QFETCH(bool, panel);
    for (const char *tool : {"xvfb-run", "openbox"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs %1").arg(QLatin1String(tool))));
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, tree));
    QTemporaryDir marks;
    // The panel starts once the window manager is up, and the program once the window manager
    // has left the rest of the screen free.
    const QString withPanel = panel ? QStringLiteral("'%1' '%2/free' & while [ ! -e '%2/free' ]; do sleep 0.1; done; ")
                                          .arg(QStringLiteral(KESTRUNE_PANEL), marks.path())
                                    : QString();
    const QStringList wrapper{QStringLiteral("xvfb-run"), QStringLiteral("-a"), QStringLiteral("-s"),
        QStringLiteral("-screen 0 1280x1024x24"), QStringLiteral("sh"), QStringLiteral("-c"),
        QStringLiteral("openbox --startup \"touch '%1/up'\" >/dev/null 2>&1 & "
                       "while [ ! -e '%1/up' ]; do sleep 0.1; done; %2exec \"$0\"")
            .arg(marks.path(), withPanel)};
    const Run run = RunProgram(script, wrapper,
        {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}, {QStringLiteral("KESTRUNE_TEST_FRAMES"), "1"}});
    const QString log = run.log.join(QLatin1Char('\n'));
    const QStringList frames = run.log.filter(
        QRegularExpression(QStringLiteral("^frame ") + window + QLatin1Char(' ')));
    QVERIFY2(frames.size() >= 1, qPrintable(log + QString::fromLocal8Bit(run.errors.right(2000))));
    const QRegularExpressionMatch frame
        = QRegularExpression(QStringLiteral(" (-?\\d+),(-?\\d+) (\\d+)x(\\d+)$")).match(frames.first());
    const QRegularExpressionMatch screen = QRegularExpression(QStringLiteral("^screen (\\d+),(\\d+) (\\d+)x(\\d+)$"))
                                               .match(run.log.value(run.log.indexOf(frames.first()) + 1));
    QVERIFY2(frame.hasMatch() && screen.hasMatch(), qPrintable(log));
    if (panel)
        QVERIFY2(screen.captured(2).toInt() == 40, qPrintable(screen.captured(0)));
    // Twice the centre's offset from the free area's: a frame of odd size is centred to half a pixel.
    const int dx = 2 * frame.captured(1).toInt() + frame.captured(3).toInt()
        - (2 * screen.captured(1).toInt() + screen.captured(3).toInt());
    const int dy = 2 * frame.captured(2).toInt() + frame.captured(4).toInt()
        - (2 * screen.captured(2).toInt() + screen.captured(4).toInt());
    QVERIFY2(std::abs(dx) <= 1 && std::abs(dy) <= 1,
        qPrintable(frames.first() + QStringLiteral(" on ") + screen.captured(0)));
}

// Each window in turn: the main window with its find row open, then every dialog.
const QString ReachEveryWindow = QStringLiteral(
    "key:TForm1/Memo1/70/67108864;reach:TForm1;trigger:N7;reach:TForm2;click:TForm2/Button1;"
    "trigger:N8;reach:TForm3;click:TForm3/Button1;trigger:N5;reach:TForm4;click:TForm4/Button1;"
    "trigger:N9;reach:TForm5;click:TForm5/Button1;trigger:N4");

// The program on a screen of the given size and scale, under openbox on an X server, or on the
// offscreen platform with a screen of that size. The lines its windows' "reach" steps wrote.
QStringList Reached(const QString &screen, const QString &scale, bool x)
{
    CatalogueFixture fixture;
    if (!BuildTree(fixture, SessionTree))
        return {QStringLiteral("no catalogue")};
    QTemporaryDir marks;
    QMap<QString, QString> environment{{QStringLiteral("QT_SCALE_FACTOR"), scale}};
    QStringList wrapper;
    if (x) {
        environment[QStringLiteral("QT_QPA_PLATFORM")] = QStringLiteral("xcb");
        wrapper = QStringList{QStringLiteral("xvfb-run"), QStringLiteral("-a"), QStringLiteral("-s"),
            QStringLiteral("-screen 0 %1x24").arg(screen), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("openbox --startup \"touch '%1/up'\" >/dev/null 2>&1 & "
                           "while [ ! -e '%1/up' ]; do sleep 0.1; done; exec \"$0\"")
                .arg(marks.path())};
    } else {
        const QStringList size = screen.split(QLatin1Char('x'));
        QFile config(marks.filePath(QStringLiteral("screen.json")));
        if (!config.open(QIODevice::WriteOnly)
            || config.write(QStringLiteral("{\"screens\": [{\"name\": \"s\", \"width\": %1, \"height\": %2}]}")
                                .arg(size.value(0), size.value(1))
                                .toUtf8())
                < 0)
            return {QStringLiteral("no screen")};
        config.close();
        environment[QStringLiteral("QT_QPA_PLATFORM")] = QStringLiteral("offscreen:configfile=") + config.fileName();
    }
    // Under X, each window is looked at once the window manager has framed it and it has
    // settled there: keys reach it then, and it has its place and size for its frame.
    QString script = ReachEveryWindow;
    if (x) {
        script.prepend(QStringLiteral("frame:TForm1;"));
        for (const char *form : {"TForm2", "TForm3", "TForm4", "TForm5"})
            script.replace(QStringLiteral("reach:%1").arg(QLatin1String(form)),
                QStringLiteral("frame:%1;reach:%1").arg(QLatin1String(form)));
    }
    const Run run = RunProgram(script, wrapper, environment);
    QStringList lines = run.log.filter(QRegularExpression(QStringLiteral("^(scrolls|framed|reach|inactive) ")));
    if (run.status != 0)
        lines << QStringLiteral("status %1: %2").arg(run.status).arg(QString::fromLocal8Bit(run.errors.right(2000)));
    return lines;
}

void ExecutableTest::everyControlStaysInReachOnASmallScreen_data()
{
    QTest::addColumn<bool>("x");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QStringList>("scrolled"); // the windows too large for it
    for (const bool x : {false, true}) {
        const char *where = x ? "under openbox" : "offscreen";
        QTest::addRow("1366x768 at 1.5, %s", where) << x << "1366x768"
                                                    << "1.5" << QStringList{"TForm1"};
        QTest::addRow("1366x768 at 2, %s", where) << x << "1366x768"
                                                  << "2" << QStringList{"TForm1"};
        QTest::addRow("1920x1080 at 2, %s", where) << x << "1920x1080"
                                                   << "2" << QStringList{"TForm1"};
        QTest::addRow("640x480 at 1, %s", where) << x << "640x480"
                                                 << "1" << QStringList{"TForm1"};
        // Of the dialogs, Благодарности is too tall, and under the window manager's title bar
        // the version history too.
        QTest::addRow("640x480 at 2, %s", where)
            << x << "640x480"
            << "2" << (x ? QStringList{"TForm1", "TForm3", "TForm5"} : QStringList{"TForm1", "TForm5"});
        QTest::addRow("1024x768 at 1, where all fit, %s", where) << x << "1024x768"
                                                                 << "1" << QStringList();
    }
}

// A window larger than the screen's free area takes that area and scrolls: every control the
// Tab key reaches comes into view as it takes the focus (whole, unless it is larger than the
// view), in the order it has on a large screen. A window that fits keeps its layout's size.
void ExecutableTest::everyControlStaysInReachOnASmallScreen()
{
    QFETCH(bool, x);
    QFETCH(QString, screen);
    QFETCH(QString, scale);
    QFETCH(QStringList, scrolled);
    if (x)
        for (const char *tool : {"xvfb-run", "openbox"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("needs %1").arg(QLatin1String(tool))));
    static const QStringList large = Reached(QStringLiteral("1920x1200"), QStringLiteral("1"), false);
    const QStringList small = Reached(screen, scale, x);
    const auto order = [](const QStringList &lines) {
        QStringList names;
        for (const QString &line : lines)
            if (line.startsWith(QLatin1String("scrolls ")) || line.startsWith(QLatin1String("reach ")))
                names << line.section(QLatin1Char(' '), 1, 1);
        return names;
    };
    QCOMPARE(order(small).join(QLatin1Char(' ')), order(large).join(QLatin1Char(' ')));
    QVERIFY2(order(large).count(QStringLiteral("TForm1")) == 1 && order(large).contains(QStringLiteral("FindEdit")),
        qPrintable(large.join(QLatin1Char('\n'))));
    QStringList scrolling;
    const QRegularExpression framed(
        QStringLiteral("^framed (-?\\d+),(-?\\d+) (\\d+)x(\\d+) in (\\d+),(\\d+) (\\d+)x(\\d+)$"));
    const QRegularExpression reach(QStringLiteral("^reach (\\S+) (\\d+)x(\\d+) of (\\d+)x(\\d+)$"));
    QString form;
    for (const QString &line : small) {
        if (line.endsWith(QLatin1String(" yes")))
            scrolling << line.section(QLatin1Char(' '), 1, 1);
        if (line.startsWith(QLatin1String("scrolls ")))
            form = line.section(QLatin1Char(' '), 1, 1);
        if (const QRegularExpressionMatch m = framed.match(line); m.hasMatch()) {
            // The frame within the free area, to the pixel a scale rounds to.
            const QRect frame(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                m.captured(4).toInt());
            const QRect free(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt(),
                m.captured(8).toInt());
            QVERIFY2(free.adjusted(-1, -1, 1, 1).contains(frame), qPrintable(form + QLatin1Char(' ') + line));
        }
        if (const QRegularExpressionMatch m = reach.match(line); m.hasMatch()) {
            const QSize shown(m.captured(2).toInt(), m.captured(3).toInt()),
                size(m.captured(4).toInt(), m.captured(5).toInt());
            // A control larger than the view shows a part of it, at least a fifth each way.
            QVERIFY2(shown == size
                    || (shown.width() * 5 >= size.width() && shown.height() * 5 >= size.height()
                        && (shown.width() < size.width() || shown.height() < size.height())),
                qPrintable(form + QLatin1Char(' ') + line));
            if (shown != size)
                QVERIFY2(scrolling.contains(form), qPrintable(form + QLatin1Char(' ') + line));
        }
    }
    QCOMPARE(scrolling.join(QLatin1Char(' ')), scrolled.join(QLatin1Char(' ')));
}

void ExecutableTest::windowStatesOnWaylandNeverEndTheProgram_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("control"); // whose place the steps note: "<form>/<control>"
    const auto steps = [](const QString &control, const char *state) {
        const QString form = control.section(QLatin1Char('/'), 0, 0), place = QStringLiteral("place:") + control;
        return QStringList{place, QStringLiteral("state:%1/%2").arg(form, QLatin1String(state)), place,
            QStringLiteral("state:%1/normal").arg(form), place}
            .join(QLatin1Char(';'));
    };
    QTest::newRow("the main window maximised and back")
        << steps(QStringLiteral("TForm1/ListBox1"), "maximized") + QStringLiteral(";trigger:N4") << "TForm1/ListBox1";
    QTest::newRow("the main window full screen and back")
        << steps(QStringLiteral("TForm1/ListBox1"), "fullscreen") + QStringLiteral(";trigger:N4") << "TForm1/ListBox1";
    QTest::newRow("a dialog maximised and back") << QStringLiteral("trigger:N7;")
            + steps(QStringLiteral("TForm2/Button1"), "maximized") + QStringLiteral(";click:TForm2/Button1;trigger:N4")
                                                 << "TForm2/Button1";
    QTest::newRow("the error box maximised") << "boxes:maximized;select:0;trigger:N4" << QString();
}

// A Wayland compositor holds a maximised or full-screen window to the size it gives, and ends
// a program that keeps another: each form, and the error box, takes it with its layout where
// it was, and comes back to its own size after.
void ExecutableTest::windowStatesOnWaylandNeverEndTheProgram()
{
    QFETCH(QString, script);
    QFETCH(QString, control);
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
        QSKIP("needs weston");
    QTemporaryDir runtime, home, temporary;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    TestProcess compositor;
    QVERIFY(StartCompositor(compositor, runtime.path()));

    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/RPG/|files/RPG/Folder/|files/RPG/one.txt=one"));
    const Run run = RunProgram(script, {},
        {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")},
            {QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("kestrune-test")},
            {QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()}, {QStringLiteral("HOME"), home.path()},
            {QStringLiteral("TMPDIR"), temporary.path()}, {QStringLiteral("DISPLAY"), QString()},
            {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString()}});
    if (run.errors.contains("Could not find the Qt platform plugin \"wayland\""))
        QSKIP("the toolkit's Wayland platform is not installed");
    const QString log = run.log.join(QLatin1Char('\n'));
    QVERIFY2(run.status == 0, qPrintable(log + QLatin1Char('\n') + QString::fromLocal8Bit(run.errors.right(2000))));
    QVERIFY2(run.log.contains(QStringLiteral("step trigger:N4")), qPrintable(log));
    QVERIFY2(run.log.filter(QStringLiteral("unchanged")).isEmpty(), qPrintable(log)); // the state was taken
    if (control.isEmpty()) {
        const QStringList sizes = run.log.filter(QRegularExpression(QStringLiteral("^box size ")));
        QCOMPARE(sizes.size(), 1);
        QVERIFY2(run.log.contains(QStringLiteral("box Kestrune Solutions|3|Cannot open file files/RPG//Folder.")),
            qPrintable(log));
        return;
    }
    // The control where it was in each state; the window in the state's size, then its own.
    const QStringList places = run.log.filter(QRegularExpression(QStringLiteral("^place ")));
    const QStringList windows = run.log.filter(QRegularExpression(QStringLiteral("^window ")));
    QCOMPARE(places.size(), 3);
    QCOMPARE(QSet<QString>(places.begin(), places.end()).size(), 1);
    QCOMPARE(windows.size(), 3);
    QVERIFY2(windows[1] != windows[0], qPrintable(log));
    QCOMPARE(windows[2], windows[0]);
}

void ExecutableTest::startsWithoutLoadingPicturePlugins()
{
    // Each plugin is a library to load, and reading one image file loads every image format
    // plugin: the window, its buttons and the menu bar are drawn without them.
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/RPG/|files/RPG/one.txt"));
    const Run run = RunProgram(QStringLiteral("libraries;quit"));
    QCOMPARE(run.status, 0);
    const QStringList libraries = run.log.filter(QRegularExpression(QStringLiteral("^library ")));
    QVERIFY2(libraries.filter(QStringLiteral("libQt6Widgets")).size() == 1, qPrintable(run.log.join('\n')));
    QCOMPARE(libraries.filter(QStringLiteral("/imageformats/")), QStringList());
    QCOMPARE(libraries.filter(QStringLiteral("/iconengines/")), QStringList());
}

void ExecutableTest::closedStandardFilesAreOpenedOnNull_data()
{
    QTest::addColumn<bool>("display");
    QTest::addColumn<QList<int>>("closed");
    for (const bool display : {false, true}) {
        const char *where = display ? "on an X display" : "on the offscreen platform";
        QTest::addRow("an ordinary start, %s", where) << display << QList<int>{};
        QTest::addRow("standard input closed, %s", where) << display << QList<int>{0};
        QTest::addRow("standard output closed, %s", where) << display << QList<int>{1};
        QTest::addRow("standard error closed, %s", where) << display << QList<int>{2};
        QTest::addRow("all three closed, %s", where) << display << QList<int>{0, 1, 2};
    }
}

namespace {

// What a process was started with that the next program it starts inherits: its open
// descriptors with their access ("0 r", "1 w", "2 rw"), its ignored and blocked signals and
// its working folder; taken from /proc of a process by its number.
QStringList Inherited(const QByteArray &process)
{
    QStringList inherited;
    for (const QString &fd :
        QDir(QString::fromLatin1(process + "/fd")).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        int flags = -1;
        for (const QByteArray &line : ReadAll(QString::fromLatin1(process + "/fdinfo/" + fd.toLatin1())).split('\n'))
            if (line.startsWith("flags:"))
                flags = line.mid(6).trimmed().toInt(nullptr, 8);
        const int access = flags & O_ACCMODE;
        inherited << QStringLiteral("fd %1 %2")
                         .arg(fd.toInt(), 3)
                         .arg(access == O_RDONLY      ? "r"
                                 : access == O_WRONLY ? "w"
                                 : access == O_RDWR   ? "rw"
                                                      : "?");
    }
    for (const QByteArray &line : ReadAll(QString::fromLatin1(process + "/status")).split('\n'))
        if (line.startsWith("SigIgn:") || line.startsWith("SigBlk:"))
            inherited << QString::fromLatin1(line.simplified());
    inherited << QStringLiteral("folder ") + QFileInfo(QString::fromLatin1(process + "/cwd")).canonicalFilePath();
    inherited.sort();
    return inherited;
}

} // namespace

// What the web page's opener inherits is what the program was started with: the same open
// descriptors, each with its access (a closed standard file the program opened on /dev/null
// for itself is there as /dev/null, readable for input and writable for output), nothing of the
// program's own, the same ignored and blocked signals, and the same working folder.
void ExecutableTest::closedStandardFilesAreOpenedOnNull()
{
    // A closed descriptor would be the next file opened: on X, the display's connection, and a
    // warning written to standard error would then break it.
    QFETCH(bool, display);
    QFETCH(QList<int>, closed);
    QStringList wrapper;
    if (display) {
        if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
            QSKIP("needs xvfb-run");
        wrapper << QStringLiteral("xvfb-run") << QStringLiteral("-a");
    }
    QTemporaryDir bin;
    QString closing;
    for (const int fd : closed)
        closing += QStringLiteral(" %1>&-").arg(fd);
    // The shell that becomes the program notes the signals it ignores and blocks first: the
    // program starts with them. It reads them itself: while a child of its own starts, a shell
    // may block every signal.
    const QString started = bin.filePath(QStringLiteral("started"));
    wrapper << QStringLiteral("sh") << QStringLiteral("-c")
            << QStringLiteral("while read -r line; do case $line in SigIgn:*|SigBlk:*) echo \"$line\";; esac; "
                              "done < /proc/$$/status > '%1'; exec \"$0\"")
                   .arg(started)
            + closing;
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/RPG/|files/RPG/one.txt=one"));
    // The web page's opener notes its process and becomes a sleep, whose descriptors are then
    // exactly the ones it was started with (the shell's own are closed on exec).
    const QString noted = bin.filePath(QStringLiteral("opener"));
    QVERIFY(WriteScript(bin.filePath(QStringLiteral("xdg-open")),
        "echo $$ > \"$0.tmp\" && mv \"$0.tmp\" " + QFile::encodeName(noted) + " && exec sleep 60\n"));
    QMap<QString, QString> environment{
        {QStringLiteral("PATH"), bin.path() + QLatin1Char(':') + qEnvironmentVariable("PATH")}};
    if (display)
        environment[QStringLiteral("QT_QPA_PLATFORM")] = QStringLiteral("xcb");
    const Run run = RunProgram(QStringLiteral("select:0;files;trigger:N6;trigger:N4"), wrapper, environment);
    QCOMPARE(run.status, 0);
    for (const int fd : closed)
        QVERIFY2(run.log.contains(QStringLiteral("file %1 /dev/null").arg(fd)), qPrintable(run.log.join('\n')));
    QVERIFY2(run.log.contains(QStringLiteral("step trigger:N4")), qPrintable(run.log.join('\n')));

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(noted), 10000);
    const QByteArray process = "/proc/" + ReadAll(noted).trimmed();
    QTRY_COMPARE_WITH_TIMEOUT(ReadAll(QString::fromLatin1(process + "/comm")), QByteArray("sleep\n"), 10000);
    const QStringList opener = Inherited(process);
    ::kill(ReadAll(noted).trimmed().toInt(), SIGKILL);
    // What the program was given: the standard files as this test gave them (pipes: read for
    // input, written for output), the closed ones back on /dev/null the same way, the test's
    // own inheritable descriptors, the shell's signals, and the catalogue's folder.
    QStringList expected;
    const auto access = [](int fd) {
        const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
        return mode == O_RDONLY ? "r" : mode == O_WRONLY ? "w" : "rw";
    };
    for (const int fd : QList<int>({0, 1, 2}) + Inheritable()) {
        if (fd <= 2)
            expected << QStringLiteral("fd %1 %2").arg(fd, 3).arg(fd == 0 ? "r" : "w");
        else
            expected << QStringLiteral("fd %1 %2").arg(fd, 3).arg(access(fd));
    }
    for (const QByteArray &line : ReadAll(started).trimmed().split('\n'))
        expected << QString::fromLatin1(line.simplified());
    expected << QStringLiteral("folder ") + QDir::current().canonicalPath();
    expected.sort();
    // A standard file reopened on /dev/null may be read and written both.
    QStringList got = opener;
    for (QString &line : got)
        for (const int fd : closed)
            if (line == QStringLiteral("fd %1 rw").arg(fd, 3))
                line = QStringLiteral("fd %1 %2").arg(fd, 3).arg(fd == 0 ? "r" : "w");
    QVERIFY2(got == expected,
        qPrintable(QStringLiteral("the opener has [%1], the program was started with [%2]")
                       .arg(got.join(QStringLiteral(", ")), expected.join(QStringLiteral(", ")))));
}

namespace {

// The variables of an env listing, without the ones each shell sets for itself.
QStringList Variables(const QByteArray &listing)
{
    QStringList variables = QString::fromLocal8Bit(listing).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    variables.removeIf([](const QString &line) {
        return line.startsWith(QLatin1String("PWD=")) || line.startsWith(QLatin1String("OLDPWD="))
            || line.startsWith(QLatin1String("SHLVL=")) || line.startsWith(QLatin1String("_="));
    });
    variables.sort();
    return variables;
}

} // namespace

void ExecutableTest::startedProcessesGetTheUsersEnvironment_data()
{
    QTest::addColumn<QString>("bus");     // none, runtime (a bus at $XDG_RUNTIME_DIR/bus), named, display
    QTest::addColumn<QString>("runtime"); // XDG_RUNTIME_DIR: none or a folder
    QTest::addColumn<bool>("connected");  // the program is on the session bus
    QTest::newRow("no runtime folder, no bus named") << "none"
                                                     << "none" << false;
    QTest::newRow("a runtime folder without a bus") << "none"
                                                    << "folder" << false;
    QTest::newRow("a bus in the runtime folder, not named") << "runtime"
                                                            << "folder" << true;
    QTest::newRow("a bus named, no runtime folder") << "named"
                                                    << "none" << true;
    QTest::newRow("a bus that only the display advertises") << "display"
                                                            << "none" << true;
}

void ExecutableTest::startedProcessesGetTheUsersEnvironment()
{
    // The toolkit's start-up changes variables; the web page's opener, and the program itself
    // afterwards, have the ones the user started it with.
    QFETCH(QString, bus);
    QFETCH(QString, runtime);
    QFETCH(bool, connected);
    for (const char *tool : {"xvfb-run", "dbus-daemon", "dbus-launch"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs %1").arg(QLatin1String(tool))));
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/RPG/|files/RPG/one.txt=one"));
    QTemporaryDir home, bin, runtimeDir, records;
    ::chmod(QFile::encodeName(runtimeDir.path()).constData(), 0700);
    const QString opened = records.filePath(QStringLiteral("opened"));
    QVERIFY(WriteScript(bin.filePath(QStringLiteral("xdg-open")),
        "env > \"$0.tmp\" && mv \"$0.tmp\" " + QFile::encodeName(opened) + "\n"));
    QMap<QString, QString> environment{{QStringLiteral("HOME"), home.path()},
        {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
        {QStringLiteral("PATH"), bin.path() + QLatin1Char(':') + qEnvironmentVariable("PATH")},
        {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString()}, {QStringLiteral("XDG_RUNTIME_DIR"), QString()},
        {QStringLiteral("KESTRUNE_TEST_BEFORE"), records.filePath(QStringLiteral("before"))},
        {QStringLiteral("KESTRUNE_TEST_DAEMON"), records.filePath(QStringLiteral("daemon"))}};
    if (runtime == QLatin1String("folder"))
        environment[QStringLiteral("XDG_RUNTIME_DIR")] = runtimeDir.path();
    // Run under the display, before the program: start the bus, then note the environment.
    QString start;
    if (bus == QLatin1String("runtime"))
        start = QStringLiteral("dbus-daemon --session --fork --print-pid --address=unix:path=\"$XDG_RUNTIME_DIR/bus\""
                               " > \"$KESTRUNE_TEST_DAEMON\" || exit 9; ");
    if (bus == QLatin1String("named"))
        start = QStringLiteral(
            "dbus-daemon --session --fork --print-pid --address=unix:path=\"$KESTRUNE_TEST_DAEMON.s\""
            " > \"$KESTRUNE_TEST_DAEMON\" || exit 9; "
            "export DBUS_SESSION_BUS_ADDRESS=\"unix:path=$KESTRUNE_TEST_DAEMON.s\"; ");
    if (bus == QLatin1String("display"))
        start = QStringLiteral("dbus-launch --autolaunch=\"$(cat /var/lib/dbus/machine-id /etc/machine-id 2>/dev/null"
                               " | head -n 1)\" --binary-syntax --close-stderr > /dev/null || exit 9; ");
    const QStringList wrapper{QStringLiteral("xvfb-run"), QStringLiteral("-a"), QStringLiteral("sh"),
        QStringLiteral("-c"), start + QStringLiteral("env > \"$KESTRUNE_TEST_BEFORE\"; exec \"$0\"")};
    const QStringList daemons{QStringLiteral("dbus-launch"), QStringLiteral("dbus-daemon")};
    const QSet<QString> before = ProcessesNamed(daemons);
    const Run run = RunProgram(QStringLiteral("bus;environment;trigger:N6;trigger:N4"), wrapper, environment);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opened), 10000);
    for (const QString &pid : ProcessesNamed(daemons) - before)
        ::kill(pid.toInt(), SIGTERM);
    QCOMPARE(run.status, 0);
    QVERIFY2(run.log.contains(connected ? QStringLiteral("bus connected") : QStringLiteral("bus none")),
        qPrintable(run.log.join('\n')));
    const QStringList started = Variables(ReadAll(records.filePath(QStringLiteral("before"))));
    QVERIFY(!started.isEmpty());
    QCOMPARE(Variables(ReadAll(opened)), started);
    QStringList held = run.log.filter(QRegularExpression(QStringLiteral("^environment ")));
    held.replaceInStrings(QRegularExpression(QStringLiteral("^environment ")), QString());
    QCOMPARE(Variables(held.join(QLatin1Char('\n')).toLocal8Bit()), started);
}

void ExecutableTest::startsWithoutMakingAnythingAnywhere_data()
{
    QTest::addColumn<bool>("display");
    QTest::addColumn<bool>("unprivileged");
    QTest::addColumn<QString>("runtime"); // XDG_RUNTIME_DIR: none, missing, own (an empty folder), foreign
    QTest::addColumn<bool>("temporary");  // TMPDIR set
    for (const bool display : {false, true})
        for (const bool unprivileged : {false, true})
            for (const char *runtime : {"none", "missing", "own", "foreign"}) {
                QTest::addRow("%s, as %s, runtime folder %s", display ? "X display" : "offscreen",
                    unprivileged ? "nobody" : "root", runtime)
                    << display << unprivileged << QString::fromLatin1(runtime) << true;
            }
    QTest::addRow("X display, as root, no runtime folder and no TMPDIR") << true << false << "none" << false;
    QTest::addRow("X display, as nobody, no runtime folder and no TMPDIR") << true << true << "none" << false;
}

void ExecutableTest::startsWithoutMakingAnythingAnywhere()
{
    // Every folder made, or file opened to write, by the program: attempts count too.
    QFETCH(bool, display);
    QFETCH(bool, unprivileged);
    QFETCH(QString, runtime);
    QFETCH(bool, temporary);
    for (const char *tool : {"strace", "setpriv", "xvfb-run"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs %1").arg(QLatin1String(tool))));
    if (unprivileged && ::geteuid() != 0)
        QSKIP("runs the program as nobody, which needs root");
    if (unprivileged) {
        // The program and the test plugin are run from the build folder: a clone in a folder
        // that others may not enter (root's home, a mktemp -d) keeps them from nobody.
        const QString plugin = QStringLiteral(KESTRUNE_TEST_PLUGINS "/generic/libkestruneautoanswer.so");
        QProcess reach;
        reach.start(QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                QStringLiteral("test"), QStringLiteral("-x"), QStringLiteral(KESTRUNE_EXECUTABLE), QStringLiteral("-a"),
                QStringLiteral("-r"), plugin});
        if (!reach.waitForFinished(10000) || reach.exitCode() != 0)
            QSKIP("user nobody cannot reach the build folder: clone where others may enter to run this row");
    }
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/RPG/|files/RPG/one.txt=one"));
    QTemporaryDir home, temporary_, runtimeParent, records;
    for (const QString &dir : {fixture.Path(), home.path(), temporary_.path(), records.path()})
        ::chmod(QFile::encodeName(dir).constData(), 0777);
    const QByteArray parent = QFile::encodeName(runtimeParent.path());
    ::chmod(parent.constData(), runtime == QLatin1String("foreign") ? 0755 : 0700);
    if (unprivileged && runtime == QLatin1String("own"))
        QVERIFY(::chown(parent.constData(), 65534, 65534) == 0);
    QMap<QString, QString> environment{{QStringLiteral("HOME"), home.path()},
        {QStringLiteral("TMPDIR"), temporary ? temporary_.path() : QString()},
        {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString()}, {QStringLiteral("XDG_RUNTIME_DIR"), QString()}};
    if (runtime == QLatin1String("missing"))
        environment[QStringLiteral("XDG_RUNTIME_DIR")] = runtimeParent.filePath(QStringLiteral("missing"));
    else if (runtime != QLatin1String("none"))
        environment[QStringLiteral("XDG_RUNTIME_DIR")] = runtimeParent.path();
    QStringList wrapper;
    if (display) {
        // Without access control, so that nobody needs no key file of root's.
        wrapper << QStringLiteral("xvfb-run") << QStringLiteral("-a") << QStringLiteral("-s") << QStringLiteral("-ac");
        environment[QStringLiteral("QT_QPA_PLATFORM")] = QStringLiteral("xcb");
    }
    const QString trace = records.filePath(QStringLiteral("trace"));
    wrapper << QStringLiteral("strace") << QStringLiteral("-f") << QStringLiteral("-qq") << QStringLiteral("-e")
            << QStringLiteral("trace=mkdir,mkdirat,creat,open,openat") << QStringLiteral("-o") << trace;
    if (unprivileged)
        wrapper << QStringLiteral("setpriv") << QStringLiteral("--reuid=65534") << QStringLiteral("--regid=65534")
                << QStringLiteral("--clear-groups");
#if defined(__SANITIZE_ADDRESS__)
    // The leak check stops the process with ptrace, which strace already holds.
    environment[QStringLiteral("ASAN_OPTIONS")] = QStringLiteral("detect_leaks=0:abort_on_error=1");
#endif
    const Run run = RunProgram(QStringLiteral("select:0;trigger:N4"), wrapper, environment);
    QCOMPARE(run.status, 0);
    QVERIFY2(run.log.contains(QStringLiteral("show TForm1")), qPrintable(run.log.join('\n')));
    const QRegularExpression making(QStringLiteral("(mkdir|mkdirat|creat)\\(|open(at)?\\(.*(O_CREAT|O_WRONLY|O_RDWR)"));
    const QRegularExpression path(QStringLiteral("\"([^\"]*)\""));
    QStringList made;
    for (const QString &line : QString::fromLocal8Bit(ReadAll(trace)).split(QLatin1Char('\n'))) {
        if (!line.contains(making))
            continue;
        const QString where = path.match(line).captured(1);
        // The test plugin's own log is the one file written.
        if (where.startsWith(QLatin1String("/proc/")) || where.startsWith(QLatin1String("/dev/"))
            || where.endsWith(QLatin1String("/log")))
            continue;
        made << line;
    }
    QVERIFY2(made.isEmpty(), qPrintable(made.join(QLatin1Char('\n'))));
    QVERIFY2(!run.errors.contains("QStandardPaths"), run.errors.constData());
}

QTEST_GUILESS_MAIN(ExecutableTest)
#include "tst_executable.moc"
