// Measures what the program costs against the least the machine and the toolkit need for the
// same work. Every run of a case happens in a child process of its own (so peak memory is the
// run's own), A and B alternating, and the table shows medians and the ratio A/B.
//   kestrune-bench [--runs N] [--sections S] [--walkthroughs W] [--open-mb M] [--big-mb M]
//                  [--only scan,search,growth,open,big,line,zoom,find,bigzoom,bigfind,bigselect,linefind,
//                          dense,marks,short,small,start,iconv]   (--help prints the usage)
// For profiling a child by hand: "kestrune-bench --child open|decode|bare|iconv|scan|enumerate" in a folder
// holding a catalogue; BENCH_PHASES=1 splits an open into reading (decoded and cut) and show, and
// BENCH_PROFILE_SCANS=N scans N more times first. Under valgrind --tool=callgrind a child of
// zoom|find|step|end|row dumps the instructions of its measured part alone (a file ending ".1").
#include "FindRow.h"
#include "Startup.h"

#include "vcl/Classes.h"
#include "vcl/FileSystem.h"
#include "vcl/Forms.h"
#include "vcl/Text.h"
#include "vcl/TextCodec.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>

#include <dirent.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
// Under callgrind the instructions of a case's measured part alone are counted; elsewhere these do nothing.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS
#endif

namespace {

// ---- fixtures ----

QString MixedName(int section, int index)
{
    static const QStringList words{QStringLiteral("Рыцарь"), QStringLiteral("Legend"), QStringLiteral("Тайна"),
        QStringLiteral("Quest"), QStringLiteral("Маяк"), QStringLiteral("Shadow"), QStringLiteral("Империя"),
        QStringLiteral("Rocket")};
    return QStringLiteral("%1 %2 %3 часть %4.txt")
        .arg(words[(index + section) % words.size()], words[(index * 7 + 3) % words.size()])
        .arg(section, 3, 10, QLatin1Char('0'))
        .arg(index, 4, 10, QLatin1Char('0'));
}

void MakeCatalogue(const QString &root, int sections, int walkthroughs)
{
    QDir(root).mkpath(QStringLiteral("files"));
    for (int s = 0; s < sections; ++s) {
        const QString section = QStringLiteral("%1/files/Раздел %2").arg(root).arg(s, 3, 10, QLatin1Char('0'));
        QDir().mkpath(section);
        for (int w = 0; w < walkthroughs; ++w) {
            QFile file(section + QLatin1Char('/') + MixedName(s, w));
            file.open(QIODevice::WriteOnly);
        }
    }
}

// Windows-1251 text of 80-character lines, or one line of the same words without line breaks;
// with markers, a line "маркер" after each megabyte.
void MakeWalkthrough(const QString &path, qint64 bytes, bool oneLine, bool markers = false,
    const char *codec = "windows-1251")
{
    QStringEncoder encoder(codec);
    const QByteArray line = QByteArray(
        encoder.encode(QStringLiteral("Уровень %1: идите налево, возьмите ключ и откройте дверь в башню. ")
                           .leftJustified(78, QLatin1Char('.'))
                           .left(78)));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    const QByteArray marker = encoder.encode(QStringLiteral("маркер\r\n"));
    qint64 written = 0;
    while (written < bytes) {
        QByteArray chunk = line;
        chunk += oneLine ? " " : "\r\n";
        if (markers && (written >> 20) != ((written + chunk.size()) >> 20))
            chunk += marker;
        file.write(chunk);
        written += chunk.size();
    }
}

// Paragraphs of about 12 KB of the same words (one line each, shorter than what the viewer
// draws apart as a long line), to the given size: what thousands of matches on screen cost.
void MakeParagraphs(const QString &path, qint64 bytes)
{
    QStringEncoder encoder("windows-1251");
    const QByteArray words = encoder.encode(QStringLiteral("идите налево, возьмите ключ и откройте дверь в башню. "));
    const QByteArray paragraph = words.repeated(12000 / int(words.size())) + "\r\n";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    for (qint64 written = 0; written < bytes; written += paragraph.size())
        file.write(paragraph);
}

// Lines of one letter each, to the given size: what costs a viewer by its lines, not its bytes.
void MakeShortLines(const QString &path, qint64 bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    const QByteArray chunk = QByteArray("a\n").repeated(1 << 16);
    for (qint64 written = 0; written < bytes; written += chunk.size())
        file.write(chunk);
}

// ---- the measured work, run inside a child ----

bool ChildFailed = false; // the table then is not to be trusted, and the exit status says so

struct Result {
    double ms = 0;
    long peakKb = 0;
    double held = 0;  // bytes the open left resident, where the case reports it
    double bound = 0; // and what the text allows: two a character and eight a line
};

// The bytes resident now.
double Resident()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toDouble() * double(::getpagesize());
}

double Held = 0, Bound = 0; // reported by an open

// The program up, its main window shown, the first walkthrough chosen, its file's pages
// warm: the machine may have dropped them since the file was written.
std::unique_ptr<vcl::TApplication> ProgramReadyToOpen()
{
    auto application = StartProgram();
    Form1->show();
    QCoreApplication::processEvents();
    Form1->ListBox1->SetItemIndex(0);
    vcl::TFileReader file("files/" + Form1->PathOf(0), QString());
    std::vector<char> chunk(1 << 16);
    while (file.Read(chunk.data(), qsizetype(chunk.size())) > 0) {
    }
    return application;
}

double ScanWithProgram(const QString &search)
{
    auto application = StartProgram(); // its creation already scanned once: the cache is warm
    Form1->show();
    QCoreApplication::processEvents();
    Form1->Edit1->setText(search);
    for (int i = qEnvironmentVariableIntValue("BENCH_PROFILE_SCANS"); i > 0; --i) {
        QElapsedTimer each;
        each.start();
        Form1->ScanCatalogue(); // only to make a profile of the scan stand out
        std::fprintf(stderr, "scan %.1f ms\n", each.nsecsElapsed() / 1e6);
    }
    QElapsedTimer timer;
    timer.start();
    Form1->ScanCatalogue();
    Form1->ListBox1->viewport()->repaint();
    const double ms = timer.nsecsElapsed() / 1e6;
    std::fprintf(stderr, "lines %d\n", Form1->ListBox1->Count());
    return ms;
}

double Enumerate()
{
    auto walk = [] {
        long names = 0;
        DIR *top = ::opendir("files");
        while (const dirent *entry = ::readdir(top)) {
            const QByteArray path = QByteArray("files/") + entry->d_name;
            struct stat st;
            if (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && entry->d_name[0] != '.') {
                DIR *section = ::opendir(path.constData());
                while (::readdir(section))
                    ++names;
                ::closedir(section);
            }
        }
        ::closedir(top);
        return names;
    };
    walk(); // warm, as the program's first scan warms its cache
    QElapsedTimer timer;
    timer.start();
    const long names = walk();
    const double ms = timer.nsecsElapsed() / 1e6;
    std::fprintf(stderr, "names %ld\n", names);
    return ms;
}

// The processor time this process has taken, in milliseconds.
double ProcessorMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// With BENCH_CPU set, a case reports the processor time it took instead of the time it took.
bool ProcessorTime()
{
    return qEnvironmentVariableIsSet("BENCH_CPU");
}

double OpenWithProgram()
{
    auto application = ProgramReadyToOpen();
    const double before = Resident();
    const double cpu = ProcessorMs();
    QElapsedTimer timer;
    timer.start();
    if (qEnvironmentVariableIsSet("BENCH_PHASES")) {
        vcl::TStringList lines;
        lines.LoadFromFile("files/" + Form1->PathOf(0), QString());
        std::fprintf(stderr, "read, decode and cut %.1f ms\n", timer.nsecsElapsed() / 1e6);
        Form1->Memo1->AssignLines(lines);
        std::fprintf(stderr, "assign %.1f ms\n", timer.nsecsElapsed() / 1e6);
    } else {
        Form1->ListBox1Click();
    }
    Form1->Memo1->viewport()->repaint();
    const double ms = ProcessorTime() ? ProcessorMs() - cpu : timer.nsecsElapsed() / 1e6;
    Held = Resident() - before;
    const vcl::TText &text = Form1->Memo1->Text();
    Bound = 2.0 * double(text.Size()) + double(vcl::TText::BytesALine) * double(text.LineCount());
    return ms;
}

// The least an open needs: the same file read and decoded into one string, its lines found,
// in the same program with its window up, and nothing shown.
double DecodeWithProgram()
{
    auto application = ProgramReadyToOpen();
    QElapsedTimer timer;
    timer.start();
    vcl::TStringList lines;
    lines.LoadFromFile("files/" + Form1->PathOf(0), QString());
    QString decoded;
    std::vector<qsizetype> starts;
    lines.Release(decoded, starts);
    const vcl::TText text(std::move(decoded), std::move(starts));
    const double ms = timer.nsecsElapsed() / 1e6;
    std::fprintf(stderr, "%lld lines\n", qlonglong(text.LineCount()));
    return ms;
}

// What iconv takes to decode the same file to UTF-16 from BENCH_FROM, processor time, as the
// iconv program does it: the file mapped (its pages warm), the text written a megabyte at a
// time into one buffer, and let go.
double DecodeWithIconv()
{
    const QDir section(QStringLiteral("files/Раздел"));
    QFile file(section.filePath(section.entryList(QDir::Files).value(0)));
    file.open(QIODevice::ReadOnly);
    std::vector<char> chunk(1 << 16);
    while (file.read(chunk.data(), qint64(chunk.size())) > 0) {
    }
    const QByteArray from = qgetenv("BENCH_FROM");
    const double cpu = ProcessorMs();
    const qint64 size = file.size();
    uchar *mapped = file.map(0, size);
    std::vector<char> out(1 << 20);
    iconv_t cd = ::iconv_open("UTF-16LE", from.constData());
    char *in = reinterpret_cast<char *>(mapped);
    size_t inLeft = size_t(size);
    bool failed = false;
    while (inLeft > 0 && !failed) {
        char *at = out.data();
        size_t outLeft = out.size();
        failed = ::iconv(cd, &in, &inLeft, &at, &outLeft) == size_t(-1) && errno != E2BIG;
    }
    ::iconv_close(cd);
    const double ms = ProcessorMs() - cpu;
    std::fprintf(stderr, "iconv from %s: %s, %zu bytes left\n", from.constData(), failed ? "failed" : "done", inLeft);
    return ms;
}

double OpenWithBareWidget()
{
    std::vector<vcl::TSearchRec> sections, files;
    vcl::ListFolder("files", sections);
    vcl::ListFolder("files/" + sections.back().Bytes, files);
    QFile file(QStringLiteral("files/") + sections.back().Name + QLatin1Char('/') + files.back().Name);
    file.open(QIODevice::ReadOnly);
    const QString text = vcl::DecodeText(file.readAll());

    QPlainTextEdit edit;
    // The very font the viewer asks for, resolved the same way.
    vcl::TApplication application;
    application.Initialize();
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(11);
    edit.setFont(font);
    edit.setReadOnly(true);
    edit.setUndoRedoEnabled(false);
    edit.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextOption option = edit.document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    edit.document()->setDefaultTextOption(option);
    edit.setGeometry(288, 0, 561, 562);
    edit.show();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    edit.setPlainText(text);
    edit.viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
}

// A key pressed in the viewer, as a user presses it.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(Form1->Memo1, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(Form1->Memo1, &release);
}

// Handles events for a while, as the event loop would between keys.
void Settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts the paints a widget gets.
class TPaints : public QObject {
public:
    explicit TPaints(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

// After a first open: a zoom step, a find of the given text typed at once, the next match
// (F3), or the end of the text (Ctrl+End), until the screen is settled: the events it caused
// are handled, and the viewer painted once, by them or, if they did not paint it, then.
// BENCH_ROW=open has the find row open on the given text before a zoom step or Ctrl+End.
double ViewerToolWithProgram(const QString &which, const QString &needle)
{
    auto application = StartProgram();
    Form1->show();
    QCoreApplication::processEvents();
    Form1->ListBox1->SetItemIndex(0);
    Form1->ListBox1Click();
    Form1->Memo1->viewport()->repaint();
    auto *row = Form1->findChild<TFindRow *>();
    auto *field = row->findChild<QLineEdit *>(QStringLiteral("FindEdit"));
    const bool finding = which == QLatin1String("find") || which == QLatin1String("step");
    if (finding || qEnvironmentVariable("BENCH_ROW") == QLatin1String("open")) {
        row->Open();
        QCoreApplication::processEvents();
        if (which != QLatin1String("find")) {
            field->setText(needle);
            QCoreApplication::processEvents();
            Form1->Memo1->viewport()->repaint();
        }
    }
    TPaints paints(Form1->Memo1->viewport());
    QElapsedTimer timer;
    CALLGRIND_ZERO_STATS;
    timer.start();
    if (which == QLatin1String("row"))
        row->Open();
    else if (which == QLatin1String("zoom"))
        Form1->Memo1->ZoomIn();
    else if (which == QLatin1String("end"))
        Press(Qt::Key_End, Qt::ControlModifier);
    else if (which == QLatin1String("all"))
        Press(Qt::Key_A, Qt::ControlModifier);
    else if (which == QLatin1String("copy")) {
        Press(Qt::Key_A, Qt::ControlModifier);
        CALLGRIND_ZERO_STATS;
        timer.restart();
        Press(Qt::Key_C, Qt::ControlModifier);
    } else if (which == QLatin1String("jump")) // a screen not laid out yet: as far from both ends as can be
        Form1->Memo1->verticalScrollBar()->setValue(Form1->Memo1->verticalScrollBar()->maximum() / 2);
    else if (which == QLatin1String("extents")) {
        // What the toolkit's bridge asks for a range of a screen reader's: each character's
        // place, here 2000 of them at the start of the text or at its end (BENCH_AT=end),
        // once the viewer has been idle long enough to find a long line's screen lines.
        while (Form1->Memo1->Counting())
            Settle(10);
        QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(Form1->Memo1)->textInterface();
        const int size = text->characterCount();
        const int from = qEnvironmentVariable("BENCH_AT") == QLatin1String("end") ? size - 2001 : 0;
        timer.restart();
        QRect extents;
        for (int i = from; i < from + 2000; ++i)
            extents |= text->characterRect(i);
        std::fprintf(stderr, "extents %d x %d\n", extents.width(), extents.height());
    } else if (which == QLatin1String("shiftup") || which == QLatin1String("shiftpage")) {
        // After Ctrl+A: the key and all it causes, the offer of the selection to other
        // programs included (under X), in processor time.
        Press(Qt::Key_A, Qt::ControlModifier);
        QCoreApplication::processEvents();
        Settle(300);
        timespec start{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
        Press(which == QLatin1String("shiftup") ? Qt::Key_Up : Qt::Key_PageDown, Qt::ShiftModifier);
        Form1->Memo1->viewport()->repaint();
        Settle(300);
        timespec end{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
        return double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6;
    } else if (which == QLatin1String("step"))
        row->Next();
    else
        field->setText(needle);
    QCoreApplication::processEvents(); // the highlights follow a zoom or a move
    if (paints.count == 0)
        Form1->Memo1->viewport()->repaint();
    CALLGRIND_DUMP_STATS;
    const double ms = timer.nsecsElapsed() / 1e6;
    std::fprintf(stderr, "%s, %d paints\n", qPrintable(row->findChild<QLabel *>(QStringLiteral("FindCount"))->text()),
        paints.count);
    return ms;
}

int RunChild(const QString &which)
{
    double ms = 0;
    const QString search = qEnvironmentVariable("BENCH_SEARCH");
    if (which == QLatin1String("scan"))
        ms = ScanWithProgram(search);
    else if (which == QLatin1String("enumerate"))
        ms = Enumerate();
    else if (which == QLatin1String("open"))
        ms = OpenWithProgram();
    else if (which == QLatin1String("decode"))
        ms = DecodeWithProgram();
    else if (which == QLatin1String("bare"))
        ms = OpenWithBareWidget();
    else if (which == QLatin1String("iconv"))
        ms = DecodeWithIconv();
    else if (which == QLatin1String("zoom") || which == QLatin1String("find") || which == QLatin1String("step")
        || which == QLatin1String("end") || which == QLatin1String("row") || which == QLatin1String("all")
        || which == QLatin1String("copy") || which == QLatin1String("jump") || which == QLatin1String("shiftup")
        || which == QLatin1String("shiftpage") || which == QLatin1String("extents"))
        ms = ViewerToolWithProgram(which, qEnvironmentVariable("BENCH_FIND"));
    else if (which == QLatin1String("minimal")) {
        QWidget window; // what the plugin waits for before it quits
        window.setObjectName(QStringLiteral("TForm1"));
        // As large as the main window (its layout's client area and a menu bar), so that both
        // sides fill a backing store of the same size.
        window.resize(849, 562 + 19);
        window.show();
        return QApplication::exec();
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %ld %.0f %.0f\n", ms, usage.ru_maxrss, Held, Bound);
    return 0;
}

// ---- the parent: runs children, alternating, and prints the table ----

Result RunOnce(const QStringList &args, const QString &dir, const QMap<QString, QString> &env, bool wholeProcess,
    const QString &program = QCoreApplication::applicationFilePath())
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral(KESTRUNE_OFFSCREEN));
    for (auto it = env.begin(); it != env.end(); ++it)
        environment.insert(it.key(), it.value());
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(dir);
    QElapsedTimer timer;
    timer.start();
    child.start(program, args);
    child.waitForFinished(-1);
    const double wall = timer.nsecsElapsed() / 1e6;
    Result result;
    const QList<QByteArray> reply = child.readAllStandardOutput().trimmed().split(' ');
    result.ms = wholeProcess ? wall : reply.value(0).toDouble();
    result.peakKb = reply.value(1).toLong();
    result.held = reply.value(2).toDouble();
    result.bound = reply.value(3).toDouble();
    if (child.error() != QProcess::UnknownError || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed: %s\n", qPrintable(args.join(' ')),
            child.readAllStandardError().constData());
        ChildFailed = true;
    }
    return result;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Row {
    QString name;
    double a, b, ratio;
    QString goal;
    QString memory;
};

struct Case {
    std::function<Result()> a, b;
};

struct Medians {
    double a, b, ratio, peakA, peakB, held, bound;
};

// Runs A and B side by side, the first of each pair taking turns. The ratio is the median of
// each pair's own ratio: two runs a moment apart share the machine's load far better than
// runs minutes apart, and load on this machine comes in bursts.
Medians Alternate(const Case &c, int runs)
{
    std::vector<double> a, b, ratio, peakA, peakB, held, bound;
    for (int i = 0; i < runs; ++i) {
        Result ra, rb;
        if (i % 2 == 0) {
            ra = c.a();
            rb = c.b();
        } else {
            rb = c.b();
            ra = c.a();
        }
        a.push_back(ra.ms);
        b.push_back(rb.ms);
        ratio.push_back(ra.ms / rb.ms);
        peakA.push_back(ra.peakKb);
        peakB.push_back(rb.peakKb);
        held.push_back(ra.held);
        bound.push_back(ra.bound);
    }
    return {Median(a), Median(b), Median(ratio), Median(peakA), Median(peakB), Median(held), Median(bound)};
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", KESTRUNE_OFFSCREEN);
    QApplication qtApplication(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--child"))
        return RunChild(args[2]);

    // --help prints the usage, and an option that is not one of these, or a count that is not a
    // positive number, ends the run before any case is measured.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Measures each case of the program against the least the machine and the toolkit need for the "
                       "same work, in fresh processes taking turns, and prints medians and ratios."));
    parser.addHelpOption();
    const QStringList cases{"scan", "search", "growth", "open", "big", "line", "zoom", "find", "bigzoom", "bigfind",
        "bigselect", "linefind", "dense", "marks", "short", "small", "start", "iconv"};
    const QCommandLineOption runsOption("runs", "Runs a side (7).", "N", "7");
    const QCommandLineOption sectionsOption("sections", "Sections of the large catalogue (100).", "S", "100");
    const QCommandLineOption walkthroughsOption("walkthroughs", "Walkthroughs a section (1000).", "W", "1000");
    const QCommandLineOption openOption("open-mb", "Size of the walkthrough opened (10).", "M", "10");
    const QCommandLineOption bigOption("big-mb", "Size of the large walkthrough (100).", "M", "100");
    const QCommandLineOption onlyOption("only", "Only these cases: " + cases.join(QLatin1Char(',')) + ".", "cases");
    parser.addOptions({runsOption, sectionsOption, walkthroughsOption, openOption, bigOption, onlyOption});
    parser.process(args);
    const auto count = [&](const QCommandLineOption &option) {
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (!ok || value <= 0) {
            std::fprintf(stderr, "--%s: not a positive number: %s\n", qPrintable(option.names().first()),
                qPrintable(parser.value(option)));
            std::exit(2);
        }
        return value;
    };
    const int runs = count(runsOption);
    const int sections = count(sectionsOption);
    const int walkthroughs = count(walkthroughsOption);
    const int openMb = count(openOption);
    const int bigMb = count(bigOption);
    const QStringList only = parser.isSet(onlyOption) ? parser.value(onlyOption).split(QLatin1Char(','))
                                                      : QStringList();
    for (const QString &name : only) {
        if (!cases.contains(name)) {
            std::fprintf(stderr, "--only: no such case: %s\n", qPrintable(name));
            return 2;
        }
    }
    auto wanted = [&](const char *key) { return only.isEmpty() || only.contains(QLatin1String(key)); };
    const QString executable = QCoreApplication::applicationDirPath() + QStringLiteral("/kestrune-solutions");
    const QString plugins = QCoreApplication::applicationDirPath() + QStringLiteral("/tests/plugins");

    QTemporaryDir work;
    const QString big = work.filePath(QStringLiteral("big")), small = work.filePath(QStringLiteral("small"));
    std::fprintf(stderr, "generating catalogues...\n");
    if (wanted("scan") || wanted("search") || wanted("growth"))
        MakeCatalogue(big, sections, walkthroughs);
    if (wanted("growth"))
        MakeCatalogue(small, std::max(1, sections / 10), walkthroughs);
    auto walkthroughFolder = [&](const QString &name, qint64 bytes, bool oneLine, bool markers = false) {
        const QString dir = work.filePath(name);
        QDir().mkpath(dir + QStringLiteral("/files/Раздел"));
        MakeWalkthrough(dir + QStringLiteral("/files/Раздел/Прохождение.txt"), bytes, oneLine, markers);
        return dir;
    };
    const QString open10 = wanted("open") || wanted("zoom") || wanted("find")
        ? walkthroughFolder(QStringLiteral("open10"), qint64(openMb) << 20, false, true)
        : QString();
    const QString open100 = wanted("big") || wanted("bigfind") || wanted("bigzoom") || wanted("bigselect")
            || wanted("iconv")
        ? walkthroughFolder(QStringLiteral("open100"), qint64(bigMb) << 20, false, true)
        : QString();
    QString open100Utf8;
    if (wanted("iconv")) {
        open100Utf8 = work.filePath(QStringLiteral("open100utf8"));
        QDir().mkpath(open100Utf8 + QStringLiteral("/files/Раздел"));
        MakeWalkthrough(open100Utf8 + QStringLiteral("/files/Раздел/Прохождение.txt"), qint64(bigMb) << 20, false, true,
            "UTF-8");
    }
    const QString longLine = wanted("line") || wanted("linefind")
        ? walkthroughFolder(QStringLiteral("line"), qint64(1) << 20, true)
        : QString();
    // The same work on 100 KB, for what must not grow with the text.
    const QString tenth = wanted("small") ? walkthroughFolder(QStringLiteral("100k"), qint64(100) << 10, false, true)
                                          : QString();
    const QString tenthLine = wanted("small") ? walkthroughFolder(QStringLiteral("100kline"), qint64(100) << 10, true)
                                              : QString();
    QString paragraphs;
    if (wanted("dense")) {
        paragraphs = work.filePath(QStringLiteral("paragraphs"));
        QDir().mkpath(paragraphs + QStringLiteral("/files/Раздел"));
        MakeParagraphs(paragraphs + QStringLiteral("/files/Раздел/Абзацы.txt"), qint64(100) << 10);
    }
    QString shortLines;
    if (wanted("short") || wanted("iconv")) {
        shortLines = work.filePath(QStringLiteral("short"));
        QDir().mkpath(shortLines + QStringLiteral("/files/Раздел"));
        MakeShortLines(shortLines + QStringLiteral("/files/Раздел/Строки.txt"), qint64(openMb) * 2 << 20);
    }

    ::sync(); // no write-back of the fixtures running behind the measurements
    const QMap<QString, QString> none;
    const QMap<QString, QString> search{{QStringLiteral("BENCH_SEARCH"), QStringLiteral("часть 00")}}; // 10 of 1000
    auto child = [&](const char *which, const QString &dir, const QMap<QString, QString> &env = {}) {
        return [=] { return RunOnce({QStringLiteral("--child"), QLatin1String(which)}, dir, env, false); };
    };
    const QMap<QString, QString> quitOnShow{{QStringLiteral("QT_PLUGIN_PATH"), plugins},
        {QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("kestruneautoanswer")},
        {QStringLiteral("KESTRUNE_TEST_SCRIPT"), QStringLiteral("quit")}};
    const QString sample = QStringLiteral(KESTRUNE_SAMPLE);

    std::vector<Row> rows;
    auto add = [&](const QString &name, const Case &c, const QString &goal) {
        std::fprintf(stderr, "%s...\n", qPrintable(name));
        const Medians m = Alternate(c, runs);
        rows.push_back({name, m.a, m.b, m.ratio, goal,
            m.peakA > 0 && m.peakB > 0 ? QStringLiteral("%1 / %2 MB (%3)")
                                             .arg(m.peakA / 1024, 0, 'f', 0)
                                             .arg(m.peakB / 1024, 0, 'f', 0)
                                             .arg(m.peakA / m.peakB, 0, 'f', 2)
                                       : QString()});
    };
    const int entries = sections * walkthroughs;
    if (wanted("scan"))
        add(QStringLiteral("scan (%1 entries)").arg(entries), {child("scan", big), child("enumerate", big)},
            QStringLiteral("≤ 2.0"));
    if (wanted("search"))
        add(QStringLiteral("search, 1% matching"), {child("scan", big, search), child("enumerate", big)},
            QStringLiteral("≤ 1.5"));
    if (wanted("growth")) {
        std::fprintf(stderr, "growth...\n");
        const Medians m = Alternate({child("scan", big), child("scan", small)}, runs);
        const double large = m.a, smallMs = m.b;
        const int smallEntries = std::max(1, sections / 10) * walkthroughs;
        rows.push_back(
            {QStringLiteral("growth: per entry, %1 vs %2 entries").arg(entries).arg(smallEntries), large / entries,
                smallMs / smallEntries, m.ratio * smallEntries / entries, QStringLiteral("≤ 1.2"), QString()});
    }
    // An open against reading and decoding the same file (time, and peak memory within 1.3),
    // and against the toolkit's own box given the decoded text; what the open leaves resident
    // against two bytes a character and eight a line.
    auto heldRow = [&](const QString &name, const Medians &m) {
        rows.push_back({name, m.held / 1048576, m.bound / 1048576, m.held / m.bound, QStringLiteral("≤ 1.0"),
            QStringLiteral("A: MB resident, B: MB allowed")});
    };
    auto openRows = [&](const QString &name, const QString &dir) {
        std::fprintf(stderr, "%s...\n", qPrintable(name));
        const Medians m = Alternate({child("open", dir), child("decode", dir)}, runs);
        rows.push_back(
            {name + QStringLiteral(", against read + decode"), m.a, m.b, m.ratio, QStringLiteral("≤ 1.5, memory ≤ 1.3"),
                QStringLiteral("%1 / %2 MB (%3)")
                    .arg(m.peakA / 1024, 0, 'f', 0)
                    .arg(m.peakB / 1024, 0, 'f', 0)
                    .arg(m.peakA / m.peakB, 0, 'f', 2)});
        heldRow(name + QStringLiteral(", held after it"), m);
        add(name + QStringLiteral(", against the toolkit's box"), {child("open", dir), child("bare", dir)},
            QStringLiteral("≤ 0.2"));
    };
    if (wanted("open"))
        openRows(QStringLiteral("open %1 MB").arg(openMb), open10);
    if (wanted("big"))
        openRows(QStringLiteral("open %1 MB").arg(bigMb), open100);
    if (wanted("line"))
        openRows(QStringLiteral("one long line (1 MB)"), longLine);
    if (wanted("short")) {
        const QString lines = QStringLiteral("%1 MB of short lines").arg(openMb * 2);
        openRows(QStringLiteral("open ") + lines, shortLines);
        add(QStringLiteral("Ctrl+A in ") + lines, {child("all", shortLines), child("decode", shortLines)},
            QStringLiteral("A ≤ 1 s"));
        add(QStringLiteral("Ctrl+C in ") + lines, {child("copy", shortLines), child("decode", shortLines)},
            QStringLiteral("A ≤ 1 s"));
    }
    // An open against iconv decoding the same file to UTF-16, processor time; its peak memory
    // against what the text allows: bytes a byte of the file, and the program's own 60 MB.
    if (wanted("iconv")) {
        const QMap<QString, QString> cpu{{QStringLiteral("BENCH_CPU"), QStringLiteral("1")}};
        auto iconvRow = [&](const QString &name, const QString &dir, const char *from, double perByte) {
            std::fprintf(stderr, "%s...\n", qPrintable(name));
            const QMap<QString, QString> source{{QStringLiteral("BENCH_FROM"), QLatin1String(from)}};
            const Medians m = Alternate({child("open", dir, cpu), child("iconv", dir, source)}, runs);
            const QFileInfo file(dir + QStringLiteral("/files/Раздел/")
                + QDir(dir + QStringLiteral("/files/Раздел")).entryList(QDir::Files).value(0));
            const double allowed = perByte * double(file.size()) / 1048576 + 60;
            rows.push_back({name, m.a, m.b, m.ratio, QStringLiteral("≤ 1.0, peak ≤ %1 B/B + 60 MB").arg(perByte),
                QStringLiteral("peak %1 MB, allowed %2 MB (%3)")
                    .arg(m.peakA / 1024, 0, 'f', 0)
                    .arg(allowed, 0, 'f', 0)
                    .arg(m.peakA / 1024 / allowed, 0, 'f', 2)});
        };
        iconvRow(QStringLiteral("open %1 MB Windows-1251, against iconv (processor time)").arg(bigMb), open100,
            "CP1251", 2.3);
        iconvRow(QStringLiteral("open %1 MB UTF-8, against iconv (processor time)").arg(bigMb), open100Utf8, "UTF-8",
            1.3);
        iconvRow(QStringLiteral("open %1 MB of short lines, against iconv (processor time)").arg(openMb * 2),
            shortLines, "UTF-8", 6); // two bytes a character and eight a line of two bytes
    }
    // What a screen costs, whatever the text's length: the same step on 100 KB.
    if (wanted("small") && wanted("bigzoom")) {
        add(QStringLiteral("zoom a step, %1 MB against 100 KB").arg(bigMb),
            {child("zoom", open100), child("zoom", tenth)}, QStringLiteral("≤ 1.5"));
        add(QStringLiteral("Ctrl+End, %1 MB against 100 KB").arg(bigMb), {child("end", open100), child("end", tenth)},
            QStringLiteral("≤ 1.5"));
    }
    if (wanted("small") && wanted("bigselect")) {
        // Under X (a DISPLAY set), where the selection is also offered as the primary one.
        QMap<QString, QString> platform;
        if (qEnvironmentVariableIsSet("DISPLAY"))
            platform.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        add(QStringLiteral("Shift+Up after Ctrl+A, %1 MB against 100 KB (processor time)").arg(bigMb),
            {child("shiftup", open100, platform), child("shiftup", tenth, platform)}, QStringLiteral("A ≤ 50 ms"));
        add(QStringLiteral("Shift+PgDown after Ctrl+A, %1 MB against 100 KB (processor time)").arg(bigMb),
            {child("shiftpage", open100, platform), child("shiftpage", tenth, platform)}, QStringLiteral("A ≤ 50 ms"));
    }
    if (wanted("marks") && wanted("linefind")) {
        // A letter that carries half a million marks costs what a line of prose of its size does.
        const QString marks = work.filePath(QStringLiteral("marks"));
        QDir().mkpath(marks + QStringLiteral("/files/Раздел"));
        QFile file(marks + QStringLiteral("/files/Раздел/Ударения.txt"));
        file.open(QIODevice::WriteOnly);
        file.write("a" + QString(524288, QChar(0x0301)).toUtf8() + "\n");
        file.close();
        add(QStringLiteral("zoom a step, a letter with 524,288 marks against a 1 MB line"),
            {child("zoom", marks), child("zoom", longLine)}, QStringLiteral("≤ 1.5"));
    }
    if (wanted("small") && wanted("linefind"))
        add(QStringLiteral("zoom a step in a line, 1 MB against 100 KB"),
            {child("zoom", longLine), child("zoom", tenthLine)}, QStringLiteral("≤ 1.5"));
    // Find and zoom against the toolkit box's open of the same text, as before the viewer was
    // the program's own: a find costs a small part of it, the first opening of the find row
    // (which folds the text) a little more. A rare word against a screen laid out anew.
    const QMap<QString, QString> letter{{QStringLiteral("BENCH_FIND"), QStringLiteral("е")}};
    const QMap<QString, QString> absent{{QStringLiteral("BENCH_FIND"), QStringLiteral("дракон")}};
    const QMap<QString, QString> nowhere{{QStringLiteral("BENCH_FIND"), QStringLiteral("щ")}};
    const QMap<QString, QString> marker{{QStringLiteral("BENCH_FIND"), QStringLiteral("маркер")}};
    const auto viewerRows = [&](const QString &dir, int mb, bool zoom, bool find) {
        if (zoom)
            add(QStringLiteral("zoom %1 MB, a step").arg(mb), {child("zoom", dir), child("bare", dir)},
                QStringLiteral("≤ 0.03"));
        if (!find)
            return;
        add(QStringLiteral("find row opened, %1 MB, the first time").arg(mb), {child("row", dir), child("bare", dir)},
            QStringLiteral("≤ 0.2"));
        add(QStringLiteral("find %1 MB, one letter").arg(mb), {child("find", dir, letter), child("bare", dir)},
            QStringLiteral("≤ 0.04"));
        add(QStringLiteral("find %1 MB, no match").arg(mb), {child("find", dir, absent), child("bare", dir)},
            QStringLiteral("≤ 0.004"));
        add(QStringLiteral("find %1 MB, a letter found nowhere").arg(mb),
            {child("find", dir, nowhere), child("bare", dir)}, QStringLiteral("≤ 0.004"));
        add(QStringLiteral("find %1 MB, a rare word, against a screen laid out").arg(mb),
            {child("find", dir, marker), child("jump", dir)}, QStringLiteral("≤ 1.5"));
    };
    viewerRows(open10, openMb, wanted("zoom"), wanted("find"));
    viewerRows(open100, bigMb, wanted("bigzoom"), wanted("bigfind"));
    if (wanted("dense") && wanted("small")) {
        // A space is found on every few letters: a paint costs the matches on screen, drawn
        // once each, whatever the paragraph holds.
        const QMap<QString, QString> space{{QStringLiteral("BENCH_FIND"), QStringLiteral(" ")}};
        add(QStringLiteral("find a space, 12 KB paragraphs against 80-character lines"),
            {child("find", paragraphs, space), child("find", tenth, space)}, QStringLiteral("≤ 1.5"));
    }
    if (wanted("bigfind"))
        add(QStringLiteral("F3 to a match 1 MB on, %1 MB").arg(bigMb),
            {child("step", open100, marker), child("bare", open100)}, QStringLiteral("≤ 0.02"));
    if (wanted("linefind")) {
        const QMap<QString, QString> rowOpen{{QStringLiteral("BENCH_ROW"), QStringLiteral("open")},
            {QStringLiteral("BENCH_FIND"), QStringLiteral("ключ")}};
        add(QStringLiteral("Ctrl+End in a 1 MB line, find row open"),
            {child("end", longLine, rowOpen), child("end", longLine)}, QStringLiteral("≤ 1.2"));
        const QMap<QString, QString> atEnd{{QStringLiteral("BENCH_AT"), QStringLiteral("end")}};
        add(QStringLiteral("a screen reader's extents of 2000 characters in a 1 MB line, its end against its start"),
            {child("extents", longLine, atEnd), child("extents", longLine)}, QStringLiteral("≤ 1.2"));
        add(QStringLiteral("zoom a step in a 1 MB line, find row open"),
            {child("zoom", longLine, rowOpen), child("zoom", longLine)}, QStringLiteral("≤ 1.2"));
    }
    if (wanted("start"))
        add(QStringLiteral("start-up (whole process)"),
            {[&] { return RunOnce({}, sample, quitOnShow, true, executable); },
                [&] {
                    return RunOnce({QStringLiteral("--child"), QStringLiteral("minimal")}, sample, quitOnShow, true);
                }},
            QStringLiteral("≤ 1.3"));

    std::printf(
        "| case | A: median | B: median | A/B | goal | peak memory A / B (ratio) |\n|---|---|---|---|---|---|\n");
    for (const Row &row : rows) {
        const bool perEntry = row.name.startsWith(QLatin1String("growth"));
        const bool megabytes = row.memory.startsWith(QLatin1String("A: MB"));
        // A small ratio keeps its first two figures.
        const int places = row.ratio >= 0.1 ? 2 : row.ratio >= 0.01 ? 3 : 4;
        const char *unit = perEntry ? "ms/entry" : megabytes ? "MB" : "ms";
        std::printf("| %s | %.*f %s | %.*f %s | %.*f | %s | %s |\n", qPrintable(row.name), perEntry ? 5 : 1, row.a,
            unit, perEntry ? 5 : 1, row.b, unit, places, row.ratio, qPrintable(row.goal), qPrintable(row.memory));
    }
    std::printf("\n%d runs a side, medians; A and B alternate, each run in a fresh process; A/B is the median\n"
                "of the ratios of runs taken side by side.\n",
        runs);
    return ChildFailed ? 1 : 0;
}
