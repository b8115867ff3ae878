#include "vcl/Paragraph.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace vcl {

namespace {

// The toolkit shapes at most this many units of one script as one run.
constexpr int RunLength = 4096;
// So a piece is no longer: its own runs then start where the whole line's do.
constexpr int PieceLength = RunLength;

// A letter with more than LongestCluster marks on it is shown in pieces: every
// LongestCluster-th mark in a row is laid out as a zero-width space, which ends the cluster and
// shows nothing. Positions stay as they are (one unit for one); only the layout's copy of the
// line changes, never the text. No script stacks more than a few marks on a letter.
constexpr int LongestCluster = 64;

// The code point at a unit of a text, and whether it takes that unit and the next.
char32_t PointAt(QStringView text, qsizetype i, bool *pair)
{
    const QChar c = text[i];
    *pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    return *pair ? QChar::surrogateToUcs4(c, text[i + 1]) : c.unicode();
}

void LetterInPieces(QString &line)
{
    int marks = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        bool pair = false;
        const char32_t point = PointAt(line, i, &pair);
        if (!QChar::isMark(point)) {
            marks = 0;
        } else if (++marks > LongestCluster) {
            line[i] = QChar(0x200B); // the first change makes the layout a copy of its own
            if (pair)
                line[i + 1] = QChar(0x200B);
            marks = 0;
        }
        i += pair ? 1 : 0;
    }
}

// Whether the toolkit orders a letter right to left, or embeds or isolates a run of text:
// such a line has levels the toolkit finds over the whole line.
bool Bidirectional(char32_t point)
{
    switch (QChar::direction(point)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        return false;
    }
}

// Below U+0590 no letter is written right to left: the script and whether it is a mark come
// from a table, for the Latin, Greek and Cyrillic letters of most walkthroughs.
constexpr char32_t LowLetterCount = 0x0590;
struct TLetter {
    quint8 script = 0;
    bool mark = false;
};

const TLetter *LowLetters()
{
    static const std::vector<TLetter> letters = [] {
        std::vector<TLetter> table(LowLetterCount);
        for (char32_t c = 0; c < LowLetterCount; ++c)
            table[c] = {quint8(QChar::script(c)), QChar::isMark(c)};
        return table;
    }();
    return letters.data();
}

} // namespace

void TParagraph::Scan(QStringView text, Runs &runs, qsizetype to)
{
    // The script of each unit as the toolkit finds it: a letter of no script of its own (a
    // space, a digit) takes the script before it, those at the start the first script after
    // them, and a mark the script of its letter. A run ends where the script changes, at a
    // tab and after it, and after RunLength units (even inside a surrogate pair).
    // What is found goes into the runs at the end, so that a failure to allocate keeps them
    // as they were.
    const qsizetype length = text.size();
    to = std::min(to, length);
    const char16_t *units = text.utf16();
    std::vector<int> found;
    int script = runs.script;
    int marks = runs.marks;
    qsizetype start = runs.start;
    bool whole = runs.whole;
    QString shown;
    const auto ends = [&](qsizetype i, bool newScript) {
        if (newScript || units[i] == u'\t' || units[start] == u'\t' || i - start >= RunLength) {
            found.push_back(int(i));
            start = i;
        }
    };
    const TLetter *low = LowLetters();
    qsizetype i = runs.scanned;
    for (; i < to && !whole; ++i) {
        char32_t point = units[i];
        bool pair = false;
        int next = 0;
        bool mark = false;
        if (point < LowLetterCount) {
            next = low[point].script;
            mark = low[point].mark;
        } else {
            point = PointAt(text, i, &pair);
            // Objects and separators end runs as a document's layout decides.
            if (Bidirectional(point) || point == 0xFFFC || point == 0x2028 || point == 0x2029) {
                whole = true;
                break;
            }
            next = QChar::script(point);
            mark = QChar::isMark(point);
        }
        marks = mark ? marks + 1 : 0;
        if (marks > LongestCluster) {
            // Laid out as a zero-width space (LetterInPieces), which has no script of its own.
            next = QChar::Script_Common;
            mark = false;
            marks = 0;
            if (runs.shown.isNull() && shown.isNull()) {
                shown = text.toString();
                LetterInPieces(shown);
            }
        }
        bool newScript = false;
        if (next != script && next > QChar::Script_Common) {
            if (script <= QChar::Script_Common) {
                script = next;
            } else if (!mark) {
                newScript = true;
                script = next;
            }
        }
        if (i > 0)
            ends(i, newScript);
        if (pair)
            ends(++i, false);
    }
    runs.starts.insert(runs.starts.end(), found.begin(), found.end());
    if (!shown.isNull())
        runs.shown = std::move(shown);
    runs.script = script;
    runs.marks = marks;
    runs.start = start;
    runs.whole = whole;
    runs.scanned = i;
}

TParagraph::Runs TParagraph::FindRuns(QStringView text)
{
    Runs runs;
    Scan(text, runs, text.size());
    return runs;
}

TParagraph::TParagraph(QStringView text, const Look &look, Runs *runs)
    : source_(text), text_(text), look_(look), runs_(runs && !runs->whole && text.size() >= LongLine ? runs : nullptr)
{
    if (runs_)
        LayOutNext();
    else
        LayOutWhole();
}

TParagraph::~TParagraph() = default;

void TParagraph::Retire()
{
    // The layouts handed out stay until the next Keep. Called with room made for them.
    for (Piece &piece : pieces_)
        if (piece.layout)
            retired_.push_back(std::move(piece.layout));
}

void TParagraph::LayOutWhole()
{
    // The layout reads the line where the text holds it, unless a letter in it carries more
    // marks than any script writes: shaping such a cluster costs seconds a step, so it is laid
    // out in pieces (LetterInPieces).
    // Everything that can fail to allocate comes first, so that a line the memory left cannot
    // lay out keeps what it had.
    QString shown = QString::fromRawData(text_.data(), text_.size());
    LetterInPieces(shown);
    std::unique_ptr<QTextLayout> layout(Make(shown, 0, 0, INT_MAX, false));
    const int count = layout->lineCount();
    retired_.reserve(retired_.size() + pieces_.size());
    pieces_.reserve(1);
    Reserve(count + 1);
    Retire();
    shown_ = std::move(shown);
    runs_ = nullptr;
    starts_.assign(1, 0);
    tops_.assign(1, 0);
    bottoms_.clear();
    bottom_ = 0;
    pieces_.clear();
    pieces_.push_back(Piece{0, 0, std::move(layout), true});
    Take(*pieces_.back().layout, 0, count);
    bottom_ = pieces_.back().layout->boundingRect().bottom();
    complete_ = true;
}

QTextLayout *TParagraph::Make(const QString &text, int start, qreal y, int lines, bool runs) const
{
    auto layout = std::make_unique<QTextLayout>(text, look_.font, look_.device);
    layout->setTextOption(look_.option);
    layout->setCacheEnabled(true);
    if (runs) {
        const int end = start + int(text.size());
        QList<QTextLayout::FormatRange> formats;
        int from = start;
        for (auto it = std::upper_bound(runs_->starts.begin(), runs_->starts.end(), start);
             it != runs_->starts.end() && *it < end; ++it) {
            formats.append({from - start, *it - from, QTextCharFormat()});
            from = *it;
        }
        if (!formats.isEmpty()) {
            formats.append({from - start, end - from, QTextCharFormat()});
            layout->setFormats(formats);
        }
    }
    CreateLines(*layout, y, lines);
    return layout.release();
}

QTextLayout *TParagraph::MakePiece(int start, int lines) const
{
    // A piece's screen lines are placed from 0.
    const int end = int(std::min<qsizetype>(qsizetype(start) + PieceLength, text_.size()));
    return Make(QString::fromRawData(text_.data() + start, end - start), start, 0, lines, true);
}

void TParagraph::CreateLines(QTextLayout &layout, qreal y, int lines) const
{
    layout.beginLayout();
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(look_.width);
        line.setPosition(QPointF(look_.left, y));
        y += line.height();
        if (line.leading() < 0)
            y += std::ceil(line.leading());
    }
    layout.endLayout();
}

void TParagraph::Reserve(int lines)
{
    // Room grows, nothing changes: a failure leaves the table whole.
    starts_.reserve(starts_.size() + size_t(lines));
    tops_.reserve(tops_.size() + size_t(lines));
    bottoms_.reserve(bottoms_.size() + size_t(lines));
}

void TParagraph::Take(const QTextLayout &layout, qreal top, int count)
{
    // Within the room made by Reserve.
    const int offset = starts_.back();
    for (int i = 0; i < count; ++i) {
        const QTextLine line = layout.lineAt(i);
        qreal y = tops_.back() + line.height();
        if (line.leading() < 0)
            y += std::ceil(line.leading());
        starts_.push_back(offset + line.textStart() + line.textLength());
        tops_.push_back(y);
        bottoms_.push_back(top + line.y() + line.height());
        bottom_ = std::max(bottom_, bottoms_.back());
        widest_ = std::max(widest_, line.naturalTextWidth());
    }
}

bool TParagraph::InFont(qsizetype to)
{
    // The toolkit gives a run the height of every font it draws any of its letters in, on all
    // the screen lines the run crosses: a letter from another font (an emoji, a Chinese one)
    // makes a piece's screen lines other than the whole line's. Below U+0590 the font is
    // taken to have the letters, as every font for Latin and Cyrillic text has.
    to = std::min(to, source_.size());
    const QFontMetricsF metrics(look_.font, look_.device);
    for (; fontChecked_ < to; ++fontChecked_) {
        if (source_[fontChecked_].unicode() < LowLetterCount)
            continue;
        bool pair = false;
        const char32_t point = PointAt(source_, fontChecked_, &pair);
        fontChecked_ += pair ? 1 : 0;
        if (!QChar::isMark(point) && QChar::category(point) != QChar::Other_Format && !metrics.inFontUcs4(point))
            return false;
    }
    return true;
}

bool TParagraph::LayOutNext()
{
    const int first = Known();
    const int start = starts_.back();
    const int end = int(std::min<qsizetype>(qsizetype(start) + PieceLength, text_.size()));
    // The runs as far as the piece reaches, found as the line is laid out, and the letters of
    // every run it touches in the font.
    Scan(source_, *runs_, end);
    if (!runs_->shown.isNull())
        text_ = runs_->shown;
    if (runs_->whole || !InFont(qsizetype(end) + RunLength)) {
        LayOutWhole();
        return false;
    }
    std::unique_ptr<QTextLayout> layout(MakePiece(start, INT_MAX));
    const bool last = end == text_.size();
    // The last two screen lines of a piece that ends before the line does may end elsewhere
    // in the whole line: the next piece starts at the first of them.
    const int count = layout->lineCount() - (last ? 0 : 2);
    if (count <= 0) {
        // Screen lines too long for a piece: the line is laid out whole.
        LayOutWhole();
        return false;
    }
    const qreal top = tops_.back();
    pieces_.reserve(pieces_.size() + 1);
    Reserve(count);
    Take(*layout, top, count);
    // Its screen lines not taken are still in the layout: it is laid out again without them
    // when it is first drawn or asked about (LayoutOf), which a piece walked past never is.
    pieces_.push_back(Piece{first, top, std::move(layout), last});
    complete_ = last;
    return true;
}

int TParagraph::Count() const
{
    if (complete_)
        return Known();
    const qint64 done = starts_.back();
    const int known = Known();
    if (known == 0 || done == 0)
        return known + 1;
    const double rest = double(text_.size() - done) * known / double(done);
    return known + std::max(1, int(std::min(std::ceil(rest), 1e9)));
}

template <class More> bool TParagraph::Advance(More more)
{
    bool any = false;
    Piece *made = nullptr; // laid out here and handed out to nobody: let go of when passed
    while (!complete_ && more()) {
        if (made)
            made->layout.reset();
        if (!LayOutNext())
            return true;
        made = &pieces_.back();
        any = true;
    }
    return any;
}

bool TParagraph::Reach(int lines)
{
    return Advance([&] { return Known() < lines; });
}

bool TParagraph::ReachPosition(int position)
{
    return Advance([&] { return starts_.back() <= position; });
}

bool TParagraph::ReachBelow(qreal y)
{
    return Advance([&] { return bottom_ <= y; });
}

void TParagraph::Step(int count)
{
    for (; count > 0 && !complete_; --count) {
        if (!LayOutNext())
            return;
        pieces_.back().layout.reset();
    }
}

int TParagraph::PieceEnd(size_t piece) const
{
    return piece + 1 < pieces_.size() ? pieces_[piece + 1].first : Known();
}

size_t TParagraph::PieceOf(int line) const
{
    const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), line,
        [](int number, const Piece &piece) { return number < piece.first; });
    return size_t(std::max<std::ptrdiff_t>(after - pieces_.begin() - 1, 0));
}

QTextLayout *TParagraph::LayoutOf(size_t piece) const
{
    const Piece &held = pieces_[piece];
    if (!held.layout || !held.trimmed) {
        held.layout.reset(MakePiece(starts_[size_t(held.first)], PieceEnd(piece) - held.first));
        held.trimmed = true;
    }
    return held.layout.get();
}

TScreenLine TParagraph::Line(int number) const
{
    if (number < 0 || number >= Known())
        return {};
    const size_t piece = PieceOf(number);
    const Piece &held = pieces_[piece];
    return TScreenLine(LayoutOf(piece)->lineAt(number - held.first), runs_ ? starts_[size_t(held.first)] : 0, held.top,
        number);
}

int TParagraph::LineFor(int position) const
{
    const int known = Known();
    if (known == 0)
        return -1;
    const auto after = std::upper_bound(starts_.begin(), starts_.begin() + known, position);
    return std::clamp(int(after - starts_.begin()) - 1, 0, known - 1);
}

int TParagraph::FirstBelow(qreal y) const
{
    return int(std::upper_bound(bottoms_.begin(), bottoms_.end(), y) - bottoms_.begin());
}

int TParagraph::FirstFrom(qreal y) const
{
    return int(std::lower_bound(tops_.begin(), tops_.begin() + Known(), y) - tops_.begin());
}

int TParagraph::CursorPosition(int position, bool next, QTextLayout::CursorMode mode) const
{
    if (!runs_) {
        const QTextLayout *layout = LayoutOf(0);
        return next ? layout->nextCursorPosition(position, mode) : layout->previousCursorPosition(position, mode);
    }
    // The letters and words round the position, as far either way as the answer needs.
    const int size = int(text_.size());
    for (int reach = 1024;; reach *= 2) {
        const int from = std::max(0, position - reach), to = std::min(size, position + reach);
        QTextLayout window(QString::fromRawData(text_.data() + from, to - from), look_.font, look_.device);
        window.setTextOption(look_.option);
        const int at = from
            + (next ? window.nextCursorPosition(position - from, mode)
                    : window.previousCursorPosition(position - from, mode));
        if ((at > from || from == 0) && (at < to || to == size))
            return at;
    }
}

void TParagraph::Draw(QPainter *painter, QPointF offset, int first, int last,
    const QList<QTextLayout::FormatRange> &ranges, const QRectF &clip) const
{
    if (!runs_) {
        LayoutOf(0)->draw(painter, offset, ranges, clip);
        return;
    }
    // With the screen lines either side, which the toolkit draws where they touch the clip:
    // a glyph may reach out of its screen line.
    first = std::max(first - 1, 0);
    last = std::min(last + 1, Known() - 1);
    for (size_t piece = PieceOf(first); piece < pieces_.size() && pieces_[piece].first <= last; ++piece) {
        const int start = starts_[size_t(pieces_[piece].first)];
        const int end = starts_[size_t(PieceEnd(piece))];
        QList<QTextLayout::FormatRange> own;
        for (const QTextLayout::FormatRange &range : ranges)
            if (range.start < end + 1 && range.start + range.length > start) {
                const int from = std::max(range.start, start), to = std::min(range.start + range.length, end + 1);
                own.append({from - start, to - from, range.format});
            }
        LayoutOf(piece)->draw(painter, offset + QPointF(0, pieces_[piece].top), own, clip);
    }
}

void TParagraph::DrawCursor(QPainter *painter, QPointF offset, int position, int width) const
{
    const int line = LineFor(position);
    if (line < 0)
        return;
    const size_t piece = PieceOf(line);
    const int start = runs_ ? starts_[size_t(pieces_[piece].first)] : 0;
    LayoutOf(piece)->drawCursor(painter, offset + QPointF(0, pieces_[piece].top), position - start, width);
}

void TParagraph::Keep(int first, int last)
{
    retired_.clear();
    if (!runs_)
        return;
    for (size_t piece = 0; piece < pieces_.size(); ++piece) {
        if (PieceEnd(piece) <= first || pieces_[piece].first > last)
            pieces_[piece].layout.reset();
    }
}

int TParagraph::LayoutsHeld() const
{
    return int(std::count_if(pieces_.begin(), pieces_.end(), [](const Piece &piece) { return bool(piece.layout); }));
}

} // namespace vcl
