// Catalogues arranged by strangers: the scan lists what it can, never hangs, and goes on.
#include "Catalogue.h"
#include "Child.h"
#include "Modal.h"
#include "ProgramTest.h"

#include <QtTest>

#include <cstdio>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Puts awkward entries into a catalogue under "files", presses BitBtn2 on the program's form and
// checks that ListBox1 shows what is expected and that an ordinary walkthrough still opens. The
// tests share the global Form1, and each builds its own tree before scanning. The unreadable
// section is tested in a second process: RunAgain starts this program with the variable named here
// set, main sees it and calls RunChild, and the parent compares the printed list.
const char *const ChildCase = "KESTRUNE_HOSTILE_CHILD";

void Scan()
{
    // The watchdog lives until the function returns, so it covers the whole click.
    const Watchdog watchdog(20, "the scan");
    Form1->BitBtn2->click();
}

// The program goes on: the ordinary walkthrough next to the hostile entries still opens.
void OpensTheOrdinaryWalkthrough()
{
    // A failed check in this helper returns from the helper alone, not from the test that called
    // it. The callers therefore use it as their last step.
    const int line = int(Form1->ListBox1->Items().indexOf(QStringLiteral("ordinary.txt")));
    QVERIFY(line >= 0);
    // Emptying the memo first keeps text from an earlier row from passing for a fresh load.
    Form1->Memo1->setPlainText(QString());
    Form1->ListBox1->SetItemIndex(line);
    Form1->ListBox1Click();
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("fine\n"));
}

} // namespace

class HostileTest : public ProgramTest {
    Q_OBJECT

public:
    HostileTest() : ProgramTest("files/", false) {}

private slots:
    void strangeEntriesAreListedAsTheyAre_data();
    void strangeEntriesAreListedAsTheyAre();
    void hundredThousandEntriesInOneSection();
    void catalogueThatIsALinkToAFolderWorks();
    void unreadableSectionIsSkipped();

public:
    static int RunChild();
};

void HostileTest::strangeEntriesAreListedAsTheyAre_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QStringList>("listed"); // what the list shows besides the ordinary walkthrough

    // 255 bytes is the longest file name that common Linux file systems accept.
    const QByteArray longName(255, 'w');
    QTest::newRow("a section that is a link loop")
        << QByteArray("link:loop") << QByteArray("loop") << QStringList{"loop"};
    QTest::newRow("a dangling link") << QByteArray("link:nowhere") << QByteArray("dangling") << QStringList{"dangling"};
    // Opening a FIFO for reading waits until some process writes to it, so a scan that opened this
    // entry would hang.
    QTest::newRow("a FIFO in the catalogue is listed, never opened")
        << QByteArray("fifo") << QByteArray("pipe") << QStringList{"pipe"};
    QTest::newRow("a device node in the catalogue")
        << QByteArray("device") << QByteArray("nulldev") << QStringList{"nulldev"};
    QTest::newRow("a name with a newline")
        << QByteArray("walk") << QByteArray("new\nline.txt") << QStringList{"new\nline.txt"};
    QTest::newRow("a name with a tab") << QByteArray("walk") << QByteArray("tab\there.txt")
                                       << QStringList{"tab\there.txt"};
    QTest::newRow("a name with markup") << QByteArray("walk") << QByteArray("<b>markup<b>.txt")
                                        << QStringList{"<b>markup<b>.txt"};
    QTest::newRow("a name of 255 bytes") << QByteArray("walk") << longName
                                         << QStringList{QString::fromLatin1(longName)};
    QTest::newRow("a lone 0xFF byte with others")
        << QByteArray("walk") << QByteArray("\xFF\xFF\xFF") << QStringList{"яяя"};
    // C3 begins a two-byte UTF-8 sequence, but "(" cannot continue it. The name is then read as
    // Windows-1251, where C3 is "Г".
    QTest::newRow("bytes that are not UTF-8")
        << QByteArray("walk") << QByteArray("bad\xC3(.txt") << QStringList{"badГ(.txt"};
    // In Windows-1251, 80 and 81 are "Ђ" and "Ѓ", while 98 has no character and appears as U+0098.
    QTest::newRow("C1 bytes that are not UTF-8")
        << QByteArray("walk") << QByteArray("\x80\x81\x98.txt") << QStringList{QStringLiteral("ЂЃ\u0098.txt")};
}

void HostileTest::strangeEntriesAreListedAsTheyAre()
{
    QFETCH(QByteArray, kind);
    QFETCH(QByteArray, name);
    QFETCH(QStringList, listed);
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/RPG/|files/RPG/ordinary.txt=fine"));
    // Links, FIFOs and devices go straight into "files", and the other names go into the RPG
    // section. Making a device node takes root's rights, so for other users a link to /dev/null
    // stands in and the row still runs.
    if (kind.startsWith("link:"))
        QVERIFY(fixture.Link("files/" + name, kind == "link:loop" ? "loop" : "nowhere"));
    else if (kind == "fifo")
        QVERIFY(fixture.Fifo("files/" + name));
    else if (kind == "device" && ::geteuid() == 0)
        QVERIFY(::mknod(("files/" + name).constData(), S_IFCHR | 0644, makedev(1, 3)) == 0);
    else if (kind == "device")
        QVERIFY(fixture.Link("files/" + name, "/dev/null"));
    else
        QVERIFY(fixture.File("files/RPG/" + name, "strange"));
    Scan();
    QStringList lines = Form1->ListBox1->Items();
    // This removes a single match, so an ordinary walkthrough listed twice would still fail the
    // comparison.
    lines.removeOne(QStringLiteral("ordinary.txt"));
    QCOMPARE(lines, listed);
    OpensTheOrdinaryWalkthrough();
}

void HostileTest::hundredThousandEntriesInOneSection()
{
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/Huge/|files/RPG/|files/RPG/ordinary.txt=fine"));
    for (int i = 0; i < 100000; ++i)
        QVERIFY(fixture.File("files/Huge/" + QByteArray::number(i) + ".txt"));
    Scan();
    // The 100000 files of Huge plus ordinary.txt. Huge sorts before RPG, so the ordinary one has
    // the last index, 100000.
    QCOMPARE(Form1->ListBox1->Count(), 100001);
    QCOMPARE(Form1->PathOf(100000), QByteArray("RPG//ordinary.txt"));
    OpensTheOrdinaryWalkthrough();
}

void HostileTest::catalogueThatIsALinkToAFolderWorks()
{
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "real/|real/RPG/|real/RPG/ordinary.txt=fine"));
    QVERIFY(fixture.Link("files", "real"));
    Scan();
    QCOMPARE(Form1->ListBox1->Items(), QStringList{"ordinary.txt"});
    OpensTheOrdinaryWalkthrough();
}

// As the unprivileged user: a section that cannot be enumerated is skipped, the rest listed.
int HostileTest::RunChild()
{
    // The section is closed before StartProgram, because the list printed below is the one made at
    // startup. Its mode is put back before the fixture is destroyed, as an ordinary user cannot
    // look into or empty a folder with mode 0.
    CatalogueFixture fixture;
    if (!BuildTree(fixture, "files/|files/Closed/|files/Closed/secret.txt|files/RPG/|files/RPG/ordinary.txt=fine"))
        return 3;
    ::chmod("files/Closed", 0);
    auto application = StartProgram();
    std::printf("%s\n", Form1->ListBox1->Items().join(QLatin1Char('|')).toUtf8().constData());
    ::chmod("files/Closed", 0755);
    return 0;
}

void HostileTest::unreadableSectionIsSkipped()
{
    // Mode 0 does not stop root, which is why the child must run without those rights. Exact
    // output also shows that neither Closed nor secret.txt was listed.
    QCOMPARE(RunAgain(ChildCase, "closed", true), QByteArray("ordinary.txt\n"));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // This has to come before qExec, or the child would run the whole suite, including the test
    // that starts it.
    if (qEnvironmentVariableIsSet(ChildCase))
        return HostileTest::RunChild();
    HostileTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostile.moc"
