// The installed launcher, run as the desktop entry runs it: which catalogue the program starts
// on, from a tree installed into a prefix with a space and Cyrillic in it and from the Debian
// package's tree.
#include "Catalogue.h"
#include "Child.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

namespace {

// Installs the program into a temporary prefix, then starts its launcher in a fresh home folder
// for each row and works out from a log which catalogue was listed. initTestCase fills trees_ with
// the installed tree and, if configured, the package's tree, and the data function crosses these
// with a table of situations. For each pair the test builds the home folder, sets the environment,
// runs the launcher with a script for the test plugin and reads back the lines it logged. A marker
// file named after its folder identifies each user catalogue.
const QString Launcher = QStringLiteral("libexec/kestrune-solutions/kestrune-solutions-launcher");
// Sample and NoCatalogue stand in the "expected" column in place of a folder and are told apart by
// their text, so no row may use a folder with either name.
const QString Sample = QStringLiteral("sample");
const QString NoCatalogue = QStringLiteral("no catalogue"); // the program says so and ends with 1

// The walkthrough that tells which catalogue was listed: "Прохождение a·b" for the folder a/b.
QString Marker(const QString &folder)
{
    // Works on a copy because replace changes the string in place. A file name cannot contain "/",
    // so "Данные/kestrune-solutions" gives "Прохождение Данные·kestrune-solutions.txt".
    QString name = folder;
    return QStringLiteral("Прохождение ") + name.replace(QLatin1Char('/'), QStringLiteral("·"))
        + QStringLiteral(".txt");
}

bool MakeFile(const QString &path, const QByteArray &content = QByteArray())
{
    // The result needs no check here: without the parent folder the open below fails and the
    // function returns false.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class LauncherTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void startsOnTheCatalogueItIsMeantTo_data();
    void startsOnTheCatalogueItIsMeantTo();

private:
    // The folder is deleted together with this object. It is a member so that the installed tree
    // outlasts initTestCase and serves every row.
    QTemporaryDir work_;
    QMap<QString, QString> trees_; // name → the prefix the launcher is installed in
};

void LauncherTest::initTestCase()
{
    QVERIFY(work_.isValid());
    const QString prefix = work_.filePath(QStringLiteral("пре фикс"));
    QProcess install;
    // With both channels merged, the failure message below also carries what cmake wrote to its
    // error output.
    install.setProcessChannelMode(QProcess::MergedChannels);
    // The arguments go over as a list with no shell in between, so the space in the prefix needs
    // no quoting.
    install.start(QStringLiteral("cmake"),
        {QStringLiteral("--install"), QStringLiteral(KESTRUNE_BINARY_DIR), QStringLiteral("--prefix"), prefix});
    // Two minutes replace Qt's default wait of 30 seconds. The call also returns false if cmake
    // could not be started.
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());
    trees_.insert(QStringLiteral("install"), prefix);
#ifdef KESTRUNE_DEB_ROOT
    // Unpacked by the deb_package test, which ctest runs first.
    const QString deb = QStringLiteral(KESTRUNE_DEB_ROOT "/usr");
    // The package's tree has its prefix at "usr", so the same relative launcher path serves both
    // trees.
    QVERIFY2(QFileInfo(deb + QLatin1Char('/') + Launcher).isExecutable(),
        "the package's tree is missing: run the deb_package test first");
    trees_.insert(QStringLiteral("deb"), deb);
#endif
}

void LauncherTest::startsOnTheCatalogueItIsMeantTo_data()
{
    // Paths are relative to a fresh home folder; "<home>" in a value stands for it.
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QStringList>("catalogues"); // folders that get files/Раздел/<marker>
    QTest::addColumn<QStringList>("plainFiles");
    QTest::addColumn<QStringList>("links");  // "link=target"
    QTest::addColumn<QString>("dataHome");   // XDG_DATA_HOME; empty: unset
    QTest::addColumn<QString>("workingDir"); // where the launcher is started
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("chain");        // started through a chain of this many links in another folder
    QTest::addColumn<QString>("expected"); // the folder whose catalogue is listed, Sample or NoCatalogue

    const QString user = QStringLiteral(".local/share/kestrune-solutions");
    const QString own = QStringLiteral("Мои прохождения");
    // A launcher that evaluated this name again in a shell would expand $HOME, run `x` or trip
    // over the quotes. The name has to come through unchanged.
    const QString odd = QStringLiteral("It's \"мой\" $HOME `x` \\ 100%");
    // 4032 times "./" makes 8064 bytes, about twice the 4096 of PATH_MAX on Linux, yet it still
    // leads to the same folder.
    const QString deep = QStringLiteral("./").repeated(4032);
    // Members are filled by position, so their order must match the rows below. "via" comes last
    // because most rows leave it out and get 0.
    struct Row {
        const char *name;
        QStringList catalogues, plainFiles, links;
        QString dataHome, workingDir;
        QStringList arguments;
        QString expected;
        int via = 0;
    };
    // Rows with both "own" and "user" set up two catalogues at once, so a wrong choice shows up as
    // the other marker. Together the rows fix the fallback order: a folder given as argument is
    // used even when it has no catalogue, while no argument, an empty one or a plain file leads to
    // the user catalogue, and to the sample if there is none.
    const QList<Row> rows = {
        {"nothing given, no user catalogue: the sample", {}, {}, {}, {}, {}, {}, Sample},
        {"nothing given: the user catalogue", {user}, {}, {}, {}, {}, {}, user},
        {"nothing given: the catalogue in XDG_DATA_HOME", {QStringLiteral("Данные/kestrune-solutions"), user}, {}, {},
            QStringLiteral("<home>/Данные"), {}, {}, QStringLiteral("Данные/kestrune-solutions")},
        {"XDG_DATA_HOME without a catalogue: the sample", {user}, {}, {}, QStringLiteral("<home>/Данные"), {}, {},
            Sample},
        {"a relative XDG_DATA_HOME is ignored", {QStringLiteral("rel/kestrune-solutions"), user}, {}, {},
            QStringLiteral("rel"), {}, {}, user},
        {"a user catalogue whose files is a file: the sample", {}, {user + QStringLiteral("/files")}, {}, {}, {}, {},
            Sample},
        {"a folder holding files", {own, user}, {}, {}, {}, {}, {QStringLiteral("<home>/") + own}, own},
        {"a files folder: its parent", {own, user}, {}, {}, {}, {}, {QStringLiteral("<home>/") + own + "/files"}, own},
        {"a files folder with a trailing slash", {own}, {}, {}, {}, {}, {QStringLiteral("<home>/") + own + "/files/"},
            own},
        {"a link to a files folder: the real folder's parent", {own, user}, {},
            {QStringLiteral("ярлык=") + own + "/files"}, {}, {}, {QStringLiteral("<home>/ярлык")}, own},
        {"quotes, dollars, backquotes, a backslash and a percent sign", {odd, user}, {}, {}, {}, {},
            {QStringLiteral("<home>/") + odd}, odd},
        {"a relative name with a leading dash", {QStringLiteral("-n каталог"), user}, {}, {}, {}, QStringLiteral("."),
            {QStringLiteral("-n каталог")}, QStringLiteral("-n каталог")},
        {"a folder named -", {QStringLiteral("-"), user}, {}, {}, {}, QStringLiteral("."), {QStringLiteral("-")},
            QStringLiteral("-")},
        {"a relative files folder under a leading dash", {QStringLiteral("-e")}, {}, {}, {}, QStringLiteral("."),
            {QStringLiteral("-e/files")}, QStringLiteral("-e")},
        {"a file given: the user catalogue", {user}, {QStringLiteral("заметка.txt")}, {}, {}, {},
            {QStringLiteral("<home>/заметка.txt")}, user},
        {"a file given, no user catalogue: the sample", {}, {QStringLiteral("заметка.txt")}, {}, {}, {},
            {QStringLiteral("<home>/заметка.txt")}, Sample},
        {"a folder without files: the program says there is no catalogue", {user}, {}, {}, {}, {},
            {QStringLiteral("<home>")}, NoCatalogue},
        {"a folder whose files is a plain file: the program says there is no catalogue", {user},
            {own + QStringLiteral("/files")}, {}, {}, {}, {QStringLiteral("<home>/") + own}, NoCatalogue},
        {"started through a link in another folder", {own}, {}, {}, {}, {}, {QStringLiteral("<home>/") + own}, own, 1},
        {"started through a link to a link", {}, {}, {}, {}, {}, {}, Sample, 2},
        {"a missing path: the sample", {}, {}, {}, {}, {}, {QStringLiteral("<home>/нет такой")}, Sample},
        {"an empty argument: the user catalogue", {user}, {}, {}, {}, {}, {QString()}, user},
        // Longer than the system takes in one call (PATH_MAX): each "./" is a name to follow.
        {"a folder named by a path of 8 KB", {own, user}, {}, {}, {}, {}, {QStringLiteral("<home>/") + deep + own},
            own},
        {"a files folder named by a path of 8 KB", {own, user}, {}, {}, {}, {},
            {QStringLiteral("<home>/") + deep + own + QStringLiteral("/files/")}, own},
        {"a file named by a path of 8 KB: the user catalogue", {user}, {QStringLiteral("заметка.txt")}, {}, {}, {},
            {QStringLiteral("<home>/") + deep + QStringLiteral("заметка.txt")}, user},
    };
    // Qt Test calls initTestCase before this function, so trees_ is already filled. Values must be
    // streamed in the order of the columns, not of Row's members: "via" goes into "chain", ahead
    // of "expected". A row is named like "install: an empty argument: the user catalogue".
    for (auto tree = trees_.begin(); tree != trees_.end(); ++tree)
        for (const Row &row : rows)
            QTest::addRow("%s: %s", qPrintable(tree.key()), row.name)
                << tree.value() << row.catalogues << row.plainFiles << row.links << row.dataHome << row.workingDir
                << row.arguments << row.via << row.expected;
}

void LauncherTest::startsOnTheCatalogueItIsMeantTo()
{
    QFETCH(QString, tree);
    QFETCH(QStringList, catalogues);
    QFETCH(QStringList, plainFiles);
    QFETCH(QStringList, links);
    QFETCH(QString, dataHome);
    QFETCH(QString, workingDir);
    QFETCH(QStringList, arguments);
    QFETCH(int, chain);
    QFETCH(QString, expected);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    // The home folder is one level below the scratch folder, so the links and the log made beside
    // it do not show up in the snapshots of home.
    const QString home = scratch.filePath(QStringLiteral("дом"));
    QVERIFY(QDir().mkpath(home));
    // Every catalogue holds a single walkthrough, which is why a right choice gives exactly one
    // line in the log.
    for (const QString &folder : catalogues)
        QVERIFY(MakeFile(home + '/' + folder + QStringLiteral("/files/Раздел/") + Marker(folder)));
    for (const QString &file : plainFiles)
        QVERIFY(MakeFile(home + '/' + file, "text"));
    // The text after the first "=" is the target, which is relative to the link's own folder:
    // "ярлык=Мои прохождения/files" makes home/ярлык point to home/Мои прохождения/files.
    for (const QString &link : links)
        QVERIFY(QFile::link(link.section('=', 1), home + '/' + link.section('=', 0, 0)));
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("<home>"), home);
    // A chain of links, each in a folder of its own, the last one relative: bin/a → b → launcher.
    QString started = tree + '/' + Launcher;
    // With a chain of 2, bin0 links to the launcher by its full path, bin1 links to
    // "../bin0/kestrune-solutions", and bin1's link is started. That relative target is right only
    // when resolved from bin1, not from the working directory. With 0 the launcher is started
    // directly.
    for (int i = 0; i < chain; ++i) {
        const QString folder = scratch.filePath(QStringLiteral("bin%1").arg(i));
        QVERIFY(QDir().mkpath(folder));
        const QString link = folder + QStringLiteral("/kestrune-solutions");
        QVERIFY(QFile::link(i == 0 ? started : QStringLiteral("../bin%1/kestrune-solutions").arg(i - 1), link));
        started = link;
    }
    // Taken after the last file is in place and before the start, so that any difference at the
    // end comes from the run itself.
    const QByteArray before = Snapshot(QFile::encodeName(home));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    // The environment is a copy of the tester's own, so a value set there has to be removed or it
    // would decide which catalogue is chosen.
    if (dataHome.isEmpty())
        env.remove(QStringLiteral("XDG_DATA_HOME"));
    else
        env.insert(QStringLiteral("XDG_DATA_HOME"), QString(dataHome).replace(QStringLiteral("<home>"), home));
    const QString log = scratch.filePath(QStringLiteral("log"));
    // The program draws without a display, and the plugin folder and plugin name below load the
    // helper that carries out the script.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(KESTRUNE_TEST_PLUGINS));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("kestruneautoanswer"));
    env.insert(QStringLiteral("KESTRUNE_TEST_LOG"), log);
    // The script makes the program log its process id and its list, then quit. The checks below
    // look for these as "pid" and "line" entries.
    env.insert(QStringLiteral("KESTRUNE_TEST_SCRIPT"), QStringLiteral("pid;list;quit"));
    TestProcess launcher;
    launcher.setProcessEnvironment(env);
    // Relative arguments such as "-n каталог" are found only from the home folder, so their rows
    // give "." here. The other rows start outside it.
    launcher.setWorkingDirectory(workingDir.isEmpty() ? scratch.path() : home + '/' + workingDir);
    launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    launcher.start(started, arguments);
    QVERIFY(launcher.waitForStarted());
    // Must be read while the process runs, since QProcess gives 0 after it has ended.
    const qint64 pid = launcher.processId();
    QVERIFY2(launcher.WaitWhileWorking(), "the program did no work for 30 s");
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.exitCode(), expected == NoCatalogue ? 1 : 0);

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList all = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // Keeps the list entries and leaves out the "pid" and "box" entries, so that the counts below
    // are counts of walkthroughs.
    const QStringList lines = all.filter(QRegularExpression(QStringLiteral("^line ")));
    // The program took over the launcher's process: no shell stays behind.
    if (expected != NoCatalogue)
        QVERIFY2(all.contains(QStringLiteral("pid %1").arg(pid)), qPrintable(all.join('\n')));
    if (expected == NoCatalogue) {
        // The folder the user chose is the one the program looked in.
        QVERIFY2(all.contains(QStringLiteral("box Kestrune Solutions|0|Невозможно открыть папку files")),
            qPrintable(all.join('\n')));
        QCOMPARE(lines, QStringList());
    } else if (expected == Sample) {
        // The sample has no marker file, so it is recognised by one known title together with its
        // exact number of walkthroughs.
        QVERIFY2(lines.contains(QStringLiteral("line Рыцарь Медной Луны.txt")), qPrintable(lines.join('\n')));
        QCOMPARE(lines.size(), 11);
    } else {
        // Comparing the whole list also rules out lines from a second catalogue.
        QCOMPARE(lines, QStringList{QStringLiteral("line ") + Marker(expected)});
    }
    QFile::remove(log);
    // Starting the program must leave nothing behind in the user's home folder and change nothing
    // there.
    QCOMPARE(Snapshot(QFile::encodeName(home)), before);
}

// The test itself needs no windows, because the graphical program runs as a separate process.
QTEST_GUILESS_MAIN(LauncherTest)
#include "tst_launcher.moc"
