// The real program, run as a user would, with a test plugin answering its windows.
#include "Catalogue.h"

#include <QProcess>
#include <QtTest>

namespace {

struct Run {
    int status = -1;
    QStringList log;
    QByteArray errors;
};

Run RunProgram(const QString &script)
{
    QTemporaryDir logDir;
    const QString logPath = logDir.filePath(QStringLiteral("log"));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(KESTRUNE_TEST_PLUGINS));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("kestruneautoanswer"));
    env.insert(QStringLiteral("KESTRUNE_TEST_LOG"), logPath);
    env.insert(QStringLiteral("KESTRUNE_TEST_SCRIPT"), script);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KESTRUNE_EXECUTABLE), {});
    Run run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        qWarning("the program did not end: %s", process.readAllStandardError().constData());
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.errors = process.readAllStandardError();
    QFile log(logPath);
    if (log.open(QIODevice::ReadOnly))
        run.log = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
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
};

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
    BuildTree(fixture, "files/|files/RPG/|files/RPG/one.txt");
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
        fixture.Link("files", "nowhere");
    else
        BuildTree(fixture, tree);
    const Run run = RunProgram(QString());
    QCOMPARE(run.status, 1);
    QCOMPARE(run.log, QStringList{MissingFolderBox});
    QVERIFY2(!run.errors.contains("Sanitizer") && !run.errors.contains("runtime error"), run.errors.constData());
}

void ExecutableTest::catalogueVanishingBeforeASearchEndsWithOne()
{
    CatalogueFixture fixture;
    BuildTree(fixture, "files/|files/RPG/|files/RPG/one.txt");
    const Run run = RunProgram(QStringLiteral("rmtree:files;click:TForm1/BitBtn1"));
    QCOMPARE(run.status, 1);
    QCOMPARE(run.log.first(), QStringLiteral("show TForm1"));
    QCOMPARE(run.log.last(), MissingFolderBox);
    QVERIFY2(!run.errors.contains("Sanitizer") && !run.errors.contains("runtime error"), run.errors.constData());
}

QTEST_GUILESS_MAIN(ExecutableTest)
#include "tst_executable.moc"
