// A long line laid out a piece at a time, held to the same line laid out whole by the toolkit:
// the same screen lines, placed and drawn the same, and the same runs of shaped text.
#include "vcl/Paragraph.h"

#include <QFontDatabase>
#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>
#include <private/qtextengine_p.h>

#include <cmath>

using vcl::TParagraph;

namespace {

// Lines of the kinds a walkthrough has, each at least a long line's length.
QString Repeated(const QString &words)
{
    return words.repeated(TParagraph::LongLine / int(words.size()) * 3 + 1);
}

TParagraph::Look LookOf(const QFont &font, qreal width, QTextOption::WrapMode wrap)
{
    TParagraph::Look look;
    look.font = font;
    look.option = QTextOption(Qt::AlignHCenter);
    look.option.setWrapMode(wrap);
    look.left = 4;
    look.width = width;
    return look;
}

// The whole line as the viewer laid it out before it had pieces.
std::unique_ptr<QTextLayout> Whole(const QString &text, const TParagraph::Look &look)
{
    auto layout = std::make_unique<QTextLayout>(text, look.font);
    layout->setTextOption(look.option);
    layout->setCacheEnabled(true);
    qreal y = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(look.width);
        line.setPosition(QPointF(look.left, y));
        y += line.height();
        if (line.leading() < 0)
            y += std::ceil(line.leading());
    }
    layout->endLayout();
    return layout;
}

// The screen lines first to last drawn, with a selection over part of them.
QImage Drawn(const std::function<void(QPainter &, const QList<QTextLayout::FormatRange> &, QRectF)> &draw, qreal top,
    int width, int height, int selectFrom)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QTextCharFormat format;
    format.setBackground(Qt::darkBlue);
    format.setForeground(Qt::white);
    const QList<QTextLayout::FormatRange> ranges{{selectFrom, 300, format}};
    painter.translate(0, -top);
    draw(painter, ranges, QRectF(0, top, width, height));
    return image;
}

} // namespace

class ParagraphTest : public QObject {
    Q_OBJECT

private slots:
    void piecesAreTheWholeLinesScreenLines_data();
    void piecesAreTheWholeLinesScreenLines();
    void randomLinesAreTheWholeLinesScreenLines();
    void runsStartWhereTheToolkitsDo_data();
    void runsStartWhereTheToolkitsDo();
    void aLineOrderedRightToLeftIsLaidOutWhole();
    void layoutsGoAndComeBackTheSame();
    void cursorMovesAsInTheWholeLine();
};

void ParagraphTest::piecesAreTheWholeLinesScreenLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("anywhere");
    QTest::addColumn<bool>("highlighted"); // drawn with a highlight too
    const QString prose = Repeated(QStringLiteral("Уровень 1: идите налево, возьмите ключ и откройте дверь. "));
    // Pairs a font kerns, across the places where a piece or a run of the whole line ends.
    const QString kerned = Repeated(QStringLiteral("AVATAR To Ty WAVE \"Yo\" LT. Г.А. Уд. ТАК "));
    const QString mixed = Repeated(QStringLiteral("Возьмите key (ключ) 12. — Ελληνικά, done; "));
    const QString tabs = Repeated(QStringLiteral("\tтаб\tуляция и\tслова "));
    const QString marks = Repeated(QStringLiteral("ударе\u0301ние и\u0306 е\u0308ж "));
    const QString longWords = Repeated(
        QStringLiteral("оченьдлинноесловобезпробелов") + QStringLiteral("x ").repeated(3));
    QTest::newRow("prose") << prose << "DejaVu Sans" << 13 << 600 << false << true;
    QTest::newRow("prose, narrow") << prose << "DejaVu Sans" << 13 << 90 << false << true;
    QTest::newRow("prose, wide and small") << prose << "DejaVu Sans" << 7 << 1800 << false << true;
    QTest::newRow("prose, a serif font") << prose << "Liberation Serif" << 17 << 500 << false << true;
    QTest::newRow("kerning pairs") << kerned << "DejaVu Sans" << 15 << 410 << false << true;
    QTest::newRow("kerning pairs, a serif font") << kerned << "Liberation Serif" << 21 << 333 << false << true;
    QTest::newRow("scripts mixed") << mixed << "DejaVu Sans" << 13 << 500 << false << true;
    QTest::newRow("tabs") << tabs << "Liberation Mono" << 11 << 400 << false << true;
    QTest::newRow("marks") << marks << "DejaVu Sans" << 13 << 450 << false << true;
    QTest::newRow("words wider than the line") << longWords << "DejaVu Sans" << 13 << 120 << false << true;
    QTest::newRow("wrapping anywhere") << prose << "Liberation Mono" << 11 << 300 << true << true;
    // Laid out with a zero-width space after every 64 marks in a row, whole or in pieces. Such
    // marks reach screen lines away: where one reaches under a highlight on the screen line of
    // another piece, the toolkit leaves it out and a piece draws it.
    QTest::newRow("letters with a hundred marks each")
        << Repeated(QStringLiteral("з") + QString(100, QChar(0x0301)) + QStringLiteral("ов ")) << "DejaVu Sans" << 13
        << 300 << false << false;
    // Letters the font does not have come from another font, whose height the toolkit gives
    // every screen line their run crosses: such a line is laid out whole.
    QTest::newRow("Chinese letters, laid out whole")
        << Repeated(QStringLiteral("Возьмите 人 ключ 日本語 — done; ")) << "DejaVu Sans" << 13 << 500 << false << true;
    QTest::newRow("Thai, laid out whole") << Repeated(QStringLiteral("ภาษาไทยเป็นภาษาที่ไม่มีการเว้นวรรคระหว่างคำ "))
                                          << "DejaVu Sans" << 13 << 500 << false << true;
    QTest::newRow("emoji and joiners, laid out whole")
        << Repeated(QStringLiteral("👩‍👩‍👧 🏳️‍🌈 👍🏽 текст ")) << "DejaVu Sans" << 13
        << 400 << false << true;
}

// Every screen line of a piece starts, ends and is placed where the whole line's does, and a
// screen's worth of them is drawn to the same pixels, at the start, in the middle and at the end.
void ParagraphTest::piecesAreTheWholeLinesScreenLines()
{
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFETCH(int, width);
    QFETCH(bool, anywhere);
    QFETCH(bool, highlighted);
    QFont font(family);
    font.setPixelSize(pixels);
    const TParagraph::Look look = LookOf(font, width,
        anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The runs found as the line is laid out.
    TParagraph::Runs runs;
    TParagraph paragraph(text, look, &runs);
    const bool pieces = !QString::fromLatin1(QTest::currentDataTag()).endsWith(QLatin1String("laid out whole"));
    QCOMPARE(!paragraph.Whole(), pieces);
    QCOMPARE(!paragraph.Complete(), pieces);
    // A letter with many marks is laid out whole as the viewer shows it.
    const auto whole = Whole(runs.shown.isNull() ? text : runs.shown, look);
    if (pieces)
        QVERIFY(paragraph.Known() < whole->lineCount());
    paragraph.Reach(INT_MAX);
    QVERIFY(paragraph.Complete());
    QCOMPARE(paragraph.Known(), whole->lineCount());
    QCOMPARE(paragraph.Count(), whole->lineCount());
    for (int i = 0; i < whole->lineCount(); ++i) {
        const QTextLine expected = whole->lineAt(i);
        const vcl::TScreenLine actual = paragraph.Line(i);
        QVERIFY2(actual.textStart() == expected.textStart() && actual.textLength() == expected.textLength(),
            qPrintable(QStringLiteral("screen line %1: %2+%3, the whole line's %4+%5")
                           .arg(i)
                           .arg(actual.textStart())
                           .arg(actual.textLength())
                           .arg(expected.textStart())
                           .arg(expected.textLength())));
        QCOMPARE(actual.y(), expected.y());
        QCOMPARE(actual.height(), expected.height());
        QCOMPARE(actual.naturalTextRect(), expected.naturalTextRect());
    }
    QCOMPARE(paragraph.Bottom(), whole->boundingRect().bottom());
    // Drawn as the viewer draws: all at once where nothing is highlighted, else a screen line
    // at a time, each within its own box.
    const int count = whole->lineCount();
    for (const bool selected : {false, highlighted})
        for (const int first : {0, count / 2 - 3, count - 12}) {
            const QTextLine top = whole->lineAt(std::max(first, 0));
            const int from = top.textStart() + 20;
            const auto drawn = [&](const auto &draw) {
                return Drawn(
                    [&](QPainter &painter, const QList<QTextLayout::FormatRange> &ranges, QRectF clip) {
                        if (!selected) {
                            draw(painter, 0, QList<QTextLayout::FormatRange>(), clip);
                            return;
                        }
                        for (int i = std::max(first, 0); i < std::min(count, first + 40); ++i) {
                            const QTextLine line = whole->lineAt(i);
                            const QRectF box = QRectF(clip.left(), line.y(), clip.width(), line.height()) & clip;
                            painter.save();
                            painter.setClipRect(box, Qt::IntersectClip);
                            draw(painter, i, ranges, box);
                            painter.restore();
                        }
                    },
                    top.y(), width + 8, 300, from);
            };
            const QImage actual = drawn(
                [&](QPainter &painter, int i, const QList<QTextLayout::FormatRange> &ranges, QRectF clip) {
                    paragraph.Draw(&painter, QPointF(), selected ? i : 0, selected ? i : count - 1, ranges, clip);
                    paragraph.DrawCursor(&painter, QPointF(), from + 7, 1);
                });
            const QImage expected = drawn(
                [&](QPainter &painter, int, const QList<QTextLayout::FormatRange> &ranges, QRectF clip) {
                    whole->draw(&painter, QPointF(), ranges, clip);
                    whole->drawCursor(&painter, QPointF(), from + 7, 1);
                });
            if (actual != expected && qEnvironmentVariableIsSet("KESTRUNE_TEST_PICTURES")) {
                actual.save(qEnvironmentVariable("KESTRUNE_TEST_PICTURES") + QStringLiteral("/pieces.png"));
                expected.save(qEnvironmentVariable("KESTRUNE_TEST_PICTURES") + QStringLiteral("/whole.png"));
            }
            QVERIFY2(actual == expected,
                qPrintable(QStringLiteral("drawn differently from screen line %1%2")
                               .arg(first)
                               .arg(selected ? QStringLiteral(", selected") : QString())));
        }
}

// Lines of words drawn at random from many kinds (scripts, digits, punctuation, tabs, marks,
// ligatures, letters of other fonts), in three fonts at random sizes, widths, alignments and
// wraps: in pieces or whole, every screen line where the whole line has it.
void ParagraphTest::randomLinesAreTheWholeLinesScreenLines()
{
    // The first words have only letters every font here has; the others some that come from
    // other fonts, which make a line be laid out whole.
    const QStringList words{"слово", "word", "AV", "To", "12", "3.14", "—", "-", "(", ")", "«", "»", "\t", "  ", " ",
        "e\u0301", "ελληνικά", "a/b", "https://x.y/z?q=1", "…", "ß", "I", "W", "人", "日本語", "한국어", "ภาษาไทย", "😀",
        "👍🏽", "ﬁ"};
    const int own = 23;
    const QStringList families{"DejaVu Sans", "Liberation Serif", "Liberation Mono"};
    int pieced = 0;
    for (quint32 seed = 0; seed < 24; ++seed) {
        QRandomGenerator random(seed);
        QString text;
        while (text.size() < 3 * TParagraph::LongLine) {
            // Some lines of the font's own letters only, which are laid out in pieces.
            text += words[int(random.bounded(seed % 2 ? own : int(words.size())))];
            if (random.bounded(3) != 0)
                text += QLatin1Char(' ');
        }
        QFont font(families[int(seed % 3)]);
        font.setPixelSize(int(9 + random.bounded(12)));
        const TParagraph::Look look = LookOf(font, qreal(150 + random.bounded(900)),
            seed % 7 == 3 ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        TParagraph::Runs runs;
        TParagraph paragraph(text, look, &runs);
        paragraph.Reach(INT_MAX);
        pieced += paragraph.Whole() ? 0 : 1;
        const auto whole = Whole(text, look);
        QCOMPARE(paragraph.Known(), whole->lineCount());
        for (int i = 0; i < whole->lineCount(); ++i) {
            const vcl::TScreenLine actual = paragraph.Line(i);
            const QTextLine expected = whole->lineAt(i);
            QVERIFY2(actual.textStart() == expected.textStart() && actual.textLength() == expected.textLength()
                    && actual.naturalTextRect() == expected.naturalTextRect(),
                qPrintable(QStringLiteral("seed %1, screen line %2").arg(seed).arg(i)));
        }
    }
    // Each line of the font's own letters is laid out in pieces.
    QVERIFY2(pieced >= 12, qPrintable(QStringLiteral("%1 of 24 in pieces").arg(pieced)));
}

void ParagraphTest::runsStartWhereTheToolkitsDo_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("one script") << Repeated(QStringLiteral("идите налево. "));
    QTest::newRow("two scripts") << Repeated(QStringLiteral("идите left, 1 ключ (key). "));
    QTest::newRow("digits and marks first") << QStringLiteral("12 \u0301") + Repeated(QStringLiteral("ключ key "));
    QTest::newRow("tabs") << Repeated(QStringLiteral("\t\tтаб\tуляция "));
    QTest::newRow("full stops between scripts") << Repeated(QStringLiteral("a.б.c.д "));
    QTest::newRow("surrogate pairs") << Repeated(QStringLiteral("𝔸𝔹 ключ 😀 "));
    QTest::newRow("a mark of another script") << Repeated(QStringLiteral("a\u0483б\u0301 "));
    QTest::newRow("letters with a hundred marks each")
        << Repeated(QStringLiteral("з") + QString(100, QChar(0x0301)) + QStringLiteral("ов "));
}

// The runs a long line is shaped in, against those the toolkit's own text engine makes.
void ParagraphTest::runsStartWhereTheToolkitsDo()
{
    QFETCH(QString, text);
    const TParagraph::Runs runs = TParagraph::FindRuns(text);
    QVERIFY(!runs.whole);
    // A letter with many marks is shaped as the viewer shows it.
    QTextLayout layout(runs.shown.isNull() ? text : runs.shown);
    layout.beginLayout();
    layout.endLayout();
    QTextEngine *engine = layout.engine();
    engine->itemize();
    std::vector<int> expected;
    for (int i = 1; i < engine->layoutData->items.size(); ++i)
        expected.push_back(engine->layoutData->items.at(i).position);
    QCOMPARE(runs.starts, expected);
}

void ParagraphTest::aLineOrderedRightToLeftIsLaidOutWhole()
{
    // From the start, or found only when the pieces reach it: the line is then laid out whole,
    // with the same screen lines before it.
    const QString prose = Repeated(QStringLiteral("слово "));
    for (const QString &text : {Repeated(QStringLiteral("a ש ")), prose + QChar(0x202E), Repeated(QStringLiteral("٣ ")),
             prose + QStringLiteral("שלום")}) {
        QVERIFY(TParagraph::FindRuns(text).whole);
        const TParagraph::Look look = LookOf(QFont(), 300, QTextOption::WrapAtWordBoundaryOrAnywhere);
        TParagraph::Runs runs;
        TParagraph paragraph(text, look, &runs);
        const vcl::TScreenLine first = paragraph.Line(0);
        const int start = first.textStart(), length = first.textLength();
        paragraph.Reach(INT_MAX);
        QVERIFY(paragraph.Whole());
        QVERIFY(paragraph.Complete());
        QCOMPARE(paragraph.Known(), Whole(text, look)->lineCount());
        QCOMPARE(paragraph.Line(0).textStart(), start);
        QCOMPARE(paragraph.Line(0).textLength(), length);
    }
}

// A piece's layout that went is made again with the same screen lines, and a paragraph holds
// only the layouts it is told to keep.
void ParagraphTest::layoutsGoAndComeBackTheSame()
{
    const QString text = Repeated(QStringLiteral("идите налево, возьмите ключ. "));
    TParagraph::Runs runs;
    TParagraph paragraph(text, LookOf(QFont(), 300, QTextOption::WrapAtWordBoundaryOrAnywhere), &runs);
    paragraph.ReachPosition(int(text.size()) - 1);
    QVERIFY(paragraph.Complete());
    QVERIFY2(paragraph.LayoutsHeld() <= 2, "a walk to the end holds the layouts it passed");
    const int middle = paragraph.Known() / 2;
    const vcl::TScreenLine before = paragraph.Line(middle);
    const QRectF rect = before.naturalTextRect();
    const int start = before.textStart();
    const qreal x = before.cursorToX(start + 5);
    paragraph.Keep(0, 2);
    QVERIFY(paragraph.LayoutsHeld() <= 1);
    const vcl::TScreenLine after = paragraph.Line(middle);
    QCOMPARE(after.naturalTextRect(), rect);
    QCOMPARE(after.textStart(), start);
    QCOMPARE(after.cursorToX(start + 5), x);
    QCOMPARE(after.xToCursor(x), start + 5);
}

// Letters and words a caret moves over, far into a long line, as in the line laid out whole.
void ParagraphTest::cursorMovesAsInTheWholeLine()
{
    const QString text = Repeated(QStringLiteral("идите, налево  возьмите е\u0308ж ключ... "));
    TParagraph::Runs runs;
    const TParagraph::Look look = LookOf(QFont(), 300, QTextOption::WrapAtWordBoundaryOrAnywhere);
    TParagraph paragraph(text, look, &runs);
    const auto whole = Whole(text, look);
    for (int position = int(text.size()) / 2; position < int(text.size()) / 2 + 80; ++position)
        for (const auto mode : {QTextLayout::SkipCharacters, QTextLayout::SkipWords}) {
            QCOMPARE(paragraph.CursorPosition(position, true, mode), whole->nextCursorPosition(position, mode));
            QCOMPARE(paragraph.CursorPosition(position, false, mode), whole->previousCursorPosition(position, mode));
        }
    QCOMPARE(paragraph.CursorPosition(int(text.size()), true, QTextLayout::SkipWords), int(text.size()));
    QCOMPARE(paragraph.CursorPosition(0, false, QTextLayout::SkipWords), 0);
}

QTEST_MAIN(ParagraphTest)
#include "tst_paragraph.moc"
